#!/usr/bin/env python3
"""Fails when an include or a library link goes up the layer table.

The table is layers.txt at the top of the tree: each layer's level, folder,
library and contents, lowest first. A file may include headers of its own
layer and of lower layers only. Tests in tests/<name>/ stand at the layer of
the folder of that name (tests/fonts/ at runtime/fonts/'s); the test support
files at the layer they need. The backends (runtime/platform/x11/,
runtime/platform/win32/ and runtime/platform/web/) are installed by main:
only main.cpp (the X11 build's), main_win32.cpp (the Windows build's) and
main_web.cpp (the page's), the backend itself and programs outside the
runtime (tests, benchmarks) include one; only the backends and the display
layer include window-system or GL headers; and only the platform layer
includes operating-system headers, Windows' and Emscripten's among them.

With --graph BUILD_DIR it also reads the library graph of a configured build
tree (cmake --graphviz) and fails on a circle among the project's libraries,
on a layer's library that reaches the library of a higher layer, or when a
library below the display layer reaches a GL, X11, GLUT, GLEW or SDL library.

It also checks that the layer table in README.md shows the rows of
layers.txt.
"""

import argparse
import os
import re
import subprocess
import sys

# Test support files, at the lowest layer each needs. The drivers of whole
# programs under X (x_driver) stand outside the table, like the end-to-end
# tests that use them.
TEST_SUPPORT = {
    "tests/support/scripted_message_boxes": 0,
    "tests/support/leak_checker": 0,
    "tests/support/deadline": 0,
    "tests/support/sha256": 0,
    "tests/support/scripted_executable_path": 0,
    "tests/support/test_main": 1,
    "tests/support/startup_screen": 4,
    "tests/support/screen_fixture": 4,
    "tests/support/screen_models": 0,
    "tests/support/screen_decoding": 3,
}

BACKENDS = ("runtime/platform/x11", "runtime/platform/win32", "runtime/platform/web")
# The executable's entry of each build, which installs its backend.
MAINS = ("main.cpp", "main_win32.cpp", "main_web.cpp")
PLATFORM = "runtime/platform"
DISPLAY_LEVEL = 5
WINDOW_SYSTEM_HEADER = re.compile(r"^(X11/|GL/|SDL|glx)")
GL_HEADER = re.compile(r"^GL/")
# Headers of the operating system rather than of the C or C++ library.
OS_HEADER = re.compile(
    r"^(unistd\.h|fcntl\.h|dirent\.h|dlfcn\.h|pthread\.h|poll\.h|signal\.h|csignal|sched\.h|termios\.h|"
    r"fpu_control\.h|malloc\.h|execinfo\.h|spawn\.h|sys/.*|linux/.*|asm/.*|"
    r"windows\.h|win[a-z0-9]*\.h|shellapi\.h|shellscalingapi\.h|shlobj\.h|mmsystem\.h|synchapi\.h|"
    r"io\.h|process\.h|objbase\.h|commctrl\.h|dwmapi\.h|emscripten\.h|emscripten/.*)$"
)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
TABLE_ROW = re.compile(r"^(\d+) \| ([^ |]+) \| ([^ |]+) \| (.+)$")


class Layer:
    def __init__(self, level, folder, library, contents):
        self.level = level
        self.folder = folder
        self.library = library
        self.contents = contents


def read_layers(root):
    layers = []
    with open(os.path.join(root, "layers.txt"), encoding="utf-8") as table:
        for line in table:
            match = TABLE_ROW.match(line.rstrip("\n"))
            if match:
                level, folder, library, contents = match.groups()
                layers.append(Layer(int(level), folder, library, contents))
    return layers


def inside(path, folder):
    """Whether path is folder itself or lies in it, by whole names."""
    return path == folder or path.startswith(folder + "/")


def in_backend(path):
    return any(inside(path, backend) for backend in BACKENDS)


def layer_of(path, layers):
    """The layer a file of the tree stands at, or None outside the table."""
    if path in MAINS:
        path = MAINS[0]
    found = None
    for layer in layers:
        if inside(path, layer.folder) and (found is None or len(layer.folder) > len(found.folder)):
            found = layer
    if found is not None:
        return found.level
    if inside(path, "tests"):
        stem = os.path.splitext(path)[0]
        if stem in TEST_SUPPORT:
            return TEST_SUPPORT[stem]
        for layer in layers:
            if "." not in layer.folder and inside(path, "tests/" + os.path.basename(layer.folder)):
                return layer.level
    return None


def tracked_sources(root):
    """The C++ files of the tree: those git knows, or every one outside the
    build trees when this is no git checkout."""
    try:
        out = subprocess.run(
            ["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
            check=True,
            capture_output=True,
            text=True,
        ).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        out = []
        for directory, subdirectories, files in os.walk(root):
            subdirectories[:] = [d for d in subdirectories if not d.startswith(("build", "."))]
            out += [os.path.relpath(os.path.join(directory, f), root) for f in files]
    return sorted(p for p in out if p.endswith((".cpp", ".h")) and os.path.exists(os.path.join(root, p)))


def folder_name(layers, level):
    for layer in layers:
        if layer.level == level:
            return layer.folder
    return "tests"


def check_system_include(path, own, target):
    if own is None or inside(path, "tests") or in_backend(path):
        return None
    if WINDOW_SYSTEM_HEADER.match(target) and not (own == DISPLAY_LEVEL and GL_HEADER.match(target)):
        return f"<{target}> belongs to the X11 backend or the display layer"
    if OS_HEADER.match(target) and not inside(path, PLATFORM):
        return f"<{target}> is an operating-system header; the platform layer makes those calls"
    return None


def check_file(root, path, layers):
    problems = []
    own = layer_of(path, layers)
    runtime_side = own is not None and not inside(path, "tests")
    with open(os.path.join(root, path), encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, target = match.groups()
            where = f"{path}:{number}"
            if kind == "<":
                problem = check_system_include(path, own, target)
                if problem is not None:
                    problems.append(f"{where}: {problem}")
                continue
            if in_backend(target):
                if runtime_side and not in_backend(path) and path not in MAINS:
                    problems.append(f"{where}: {target} is a backend main installs; use runtime/platform/platform.h")
                continue
            wanted = layer_of(target, layers)
            if own is not None and wanted is not None and wanted > own:
                problems.append(
                    f"{where}: includes {target} (layer {wanted}, {folder_name(layers, wanted)}/) "
                    f"from layer {own} ({folder_name(layers, own)}/)"
                )
    return problems


# Libraries below the display layer, which must build and test without a
# window system, besides the table's own.
WINDOWLESS_EXTRA = ["age_startup_screen"]
WINDOW_SYSTEM_LIBRARY = re.compile(r"(GL|GLU|glut|GLUT|GLEW|glew|X11|Xext|Xtst|SDL)", re.IGNORECASE)


def library_graph(build_dir):
    dot = os.path.abspath(os.path.join(build_dir, "check_layers", "libraries.dot"))
    os.makedirs(os.path.dirname(dot), exist_ok=True)
    subprocess.run(["cmake", f"--graphviz={dot}", "."], cwd=build_dir, check=True, capture_output=True)
    with open(dot, encoding="utf-8") as graph:
        text = graph.read()
    names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', text))
    edges = {}
    for source, target in re.findall(r'"(node\d+)" -> "(node\d+)"', text):
        edges.setdefault(names[source], set()).add(names[target])
    return edges


def reachable(edges, start):
    seen, todo = set(), [start]
    while todo:
        for target in edges.get(todo.pop(), ()):
            if target not in seen:
                seen.add(target)
                todo.append(target)
    return seen


def check_graph(build_dir, layers):
    edges = library_graph(build_dir)
    levels = {layer.library: layer.level for layer in layers}
    # The backends are parts of the platform layer.
    levels["age_platform_x11"] = levels.get("age_platform", 0)
    levels["age_platform_win32"] = levels.get("age_platform", 0)
    levels["age_platform_web"] = levels.get("age_platform", 0)
    levels["age_page_entries"] = levels.get("age_platform", 0)
    problems = []
    for library in sorted(edges):
        # Libraries only: an optimised build's executable names itself in its
        # own post-build step.
        if library.startswith("age_") and library in reachable(edges, library):
            problems.append(f"library {library} links itself through a circle")
    for layer in layers:
        for target in sorted(reachable(edges, layer.library)):
            if levels.get(target, -1) > layer.level:
                problems.append(
                    f"library {layer.library} (layer {layer.level}) reaches {target} (layer {levels[target]})"
                )
    windowless = [layer.library for layer in layers if layer.level < DISPLAY_LEVEL] + WINDOWLESS_EXTRA
    for library in windowless:
        for target in sorted(reachable(edges, library)):
            if not target.startswith("age") and WINDOW_SYSTEM_LIBRARY.search(target):
                problems.append(f"library {library} reaches {target}")
    return problems


def readme_row(layer):
    place = f"`{layer.folder}/`" if "." not in os.path.basename(layer.folder) else f"`{layer.folder}`"
    return f"| {layer.level} | {place} (`{layer.library}`) | {layer.contents} |"


def check_readme(root, layers):
    path = os.path.join(root, "README.md")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as readme:
        rows = [line.rstrip("\n") for line in readme if re.match(r"^\| \d+ \| `", line)]
    wanted = [readme_row(layer) for layer in layers]
    if rows == wanted:
        return []
    problems = ["README.md: the layer table differs from layers.txt; its rows should read:"]
    return problems + wanted


def main():
    parser = argparse.ArgumentParser(
        description="Fails when an include or a library link goes up the layer table (layers.txt)."
    )
    parser.add_argument("--graph", metavar="BUILD_DIR", help="also check the library graph of a configured build tree")
    parser.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(__file__), ".."), help="the tree")
    arguments = parser.parse_args()
    root = arguments.root
    if not os.path.exists(os.path.join(root, "layers.txt")):
        print(f"check_layers: {root} has no layers.txt")
        return 2
    layers = read_layers(root)
    files = tracked_sources(root)
    if not layers or not files:
        print(f"check_layers: found {len(layers)} layers and {len(files)} C++ files under {root}: nothing to check")
        return 2
    problems = []
    for path in files:
        problems += check_file(root, path, layers)
    problems += check_readme(root, layers)
    if arguments.graph is not None:
        problems += check_graph(arguments.graph, layers)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_layers: {len(problems)} problem(s): the layers must only go down")
        return 1
    print(f"check_layers: {len(files)} files, every include and library link goes down the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
