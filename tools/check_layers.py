#!/usr/bin/env python3
"""Fails when an include goes up the layer table.

The runtime is a stack of layers, lowest first; a file may include headers of
its own layer and of lower layers only:

    0 runtime/platform/      the platform interface (and its X11 backend)
    1 runtime/core/base/     memory, flags, allocation, error table, key codes
    2 runtime/strings/       strings, variables, number forms
    3 runtime/display/fonts/ glyph tables, font metrics, palettes
    4 runtime/screen/        images, pages, text output, the frame hold
    5 runtime/display/       frame producer, window, presentation
    6 runtime/input/         keyboard, key stores, line input
    7 runtime/core/          start-up, threads, checkpoints, end statement
    8 program/               the program
    9 main.cpp

Tests in tests/<folder>/ stand at the layer of the folder they mirror. The
X11 backend (runtime/platform/x11/) is installed by main: only main.cpp, the
backend itself and programs outside the runtime (tests, benchmarks) include
it, and only the backend and the display layer include window-system or GL
headers.

With --graph BUILD_DIR it also reads the library graph of a configured
build tree (cmake --graphviz) and fails on a circle among the project's
libraries, or when a library below the display layer reaches a GL, X11,
GLUT, GLEW or SDL library.

Usage: tools/check_layers.py [--graph BUILD_DIR] [repository root]
"""

import os
import re
import subprocess
import sys

LAYERS = [
    ("runtime/platform/", 0),
    ("runtime/core/base/", 1),
    ("runtime/strings/", 2),
    ("runtime/display/fonts/", 3),
    ("runtime/screen/", 4),
    ("runtime/display/", 5),
    ("runtime/input/", 6),
    ("runtime/core/", 7),
    ("program/", 8),
    ("main.cpp", 9),
]
NAMES = {level: prefix for prefix, level in LAYERS}

# Test folders mirror the runtime's; test support headers stand at the
# lowest layer they need. The drivers of whole programs under X (x_driver)
# stand outside the table, like the end-to-end tests that use them.
TEST_LAYERS = [
    ("tests/platform/", 0),
    ("tests/core/base/", 1),
    ("tests/strings/", 2),
    ("tests/display/fonts/", 3),
    ("tests/screen/", 4),
    ("tests/display/", 5),
    ("tests/input/", 6),
    ("tests/core/", 7),
    ("tests/program/", 8),
    ("tests/support/scripted_message_boxes.", 0),
    ("tests/support/leak_checker.", 0),
    ("tests/support/sha256.", 0),
    ("tests/support/scripted_executable_path.", 0),
    ("tests/support/startup_screen.", 4),
    ("tests/support/screen_fixture.", 4),
]

X11_BACKEND = "runtime/platform/x11/"
WINDOW_SYSTEM_HEADER = re.compile(r"^(X11/|GL/|SDL|glx)")
GL_HEADER = re.compile(r"^GL/")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path, table):
    for prefix, level in table:
        if path.startswith(prefix):
            return level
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


def check_file(root, path):
    problems = []
    runtime_side = layer_of(path, LAYERS)
    test_side = layer_of(path, TEST_LAYERS) if path.startswith("tests/") else None
    own = runtime_side if runtime_side is not None else test_side
    in_backend = path.startswith(X11_BACKEND)
    with open(os.path.join(root, path), encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, target = match.groups()
            where = f"{path}:{number}"
            if kind == "<":
                if runtime_side is None or in_backend:
                    continue
                if WINDOW_SYSTEM_HEADER.match(target) and not (runtime_side == 5 and GL_HEADER.match(target)):
                    problems.append(f"{where}: <{target}> belongs to the X11 backend or the display layer")
                continue
            if target.startswith(X11_BACKEND):
                if runtime_side is not None and not in_backend and path != "main.cpp":
                    problems.append(f"{where}: {target} is the backend main installs; use runtime/platform/platform.h")
                continue
            if own is None:
                continue
            wanted = layer_of(target, LAYERS)
            if wanted is None:
                wanted = layer_of(target, TEST_LAYERS)
            if wanted is not None and wanted > own:
                problems.append(
                    f"{where}: includes {target} (layer {wanted}, {NAMES.get(wanted, 'tests')}) "
                    f"from layer {own} ({NAMES.get(own, 'tests')})"
                )
    return problems


# Libraries below the display layer, which must build and test without a
# window system.
WINDOWLESS_LIBRARIES = ["age_platform", "age_base", "age_strings", "age_fonts", "age_screen", "age_startup_screen"]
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


def check_graph(build_dir):
    edges = library_graph(build_dir)
    problems = []
    for library in sorted(edges):
        if library.startswith("age") and library in reachable(edges, library):
            problems.append(f"library {library} links itself through a circle")
    for library in WINDOWLESS_LIBRARIES:
        for target in sorted(reachable(edges, library)):
            if not target.startswith("age") and WINDOW_SYSTEM_LIBRARY.search(target):
                problems.append(f"library {library} reaches {target}")
    return problems


def main():
    arguments = sys.argv[1:]
    build_dir = None
    if len(arguments) >= 2 and arguments[0] == "--graph":
        build_dir = arguments[1]
        arguments = arguments[2:]
    root = arguments[0] if arguments else os.path.join(os.path.dirname(__file__), "..")
    problems = []
    files = tracked_sources(root)
    for path in files:
        problems += check_file(root, path)
    if build_dir is not None:
        problems += check_graph(build_dir)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_layers: {len(problems)} problem(s): the layers must only go down")
        return 1
    print(f"check_layers: {len(files)} files, every include and library link goes down the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
