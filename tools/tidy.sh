#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the runtime, the
# program, main.cpp, main_web.cpp and the tests, or over the source files
# named, with the compile commands of build-asan-ubsan (cmake --preset
# asan-ubsan writes them); the page's own files (runtime/platform/web/, the
# *_web.cpp files, main_web.cpp) with those of build-web (cmake --preset web),
# as Emscripten compiles them.
# AGE_JOBS files at a time (default: every core). A file passes when
# clang-tidy warns about nothing; the warnings of the others show.
#
#   tools/tidy.sh                   runtime/, program/, main.cpp and tests/
#   tools/tidy.sh FILE...           the files named
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
self="$root/tools/tidy.sh"
build="$root/build-asan-ubsan"
web_build="$root/build-web"
# What em++ gives clang besides the compile commands: the target and
# Emscripten's system headers.
emscripten_sysroot=/usr/share/emscripten/cache/sysroot
web_arguments=(--extra-arg=--target=wasm32-unknown-emscripten "--extra-arg=--sysroot=$emscripten_sysroot"
    --extra-arg=-D__EMSCRIPTEN__ "--extra-arg=-isystem$emscripten_sysroot/include/compat")

# Whether the build's compile commands hold the file.
compiled_in() {
    grep -q -F "\"file\": \"$root/${2#"$root"/}\"" "$1/compile_commands.json" 2>/dev/null
}

# One file, run by xargs: its output shows only when clang-tidy warns.
if [ "${1:-}" = "--one" ]; then
    arguments=(-p "$build")
    if ! compiled_in "$build" "$2" && compiled_in "$web_build" "$2"; then
        arguments=(-p "$web_build" "${web_arguments[@]}")
    fi
    if ! out="$(clang-tidy "${arguments[@]}" --quiet "$2" 2>&1)"; then
        printf '%s\n' "$out" | grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2
        exit 1
    fi
    exit 0
fi

jobs="${AGE_JOBS:-$(nproc)}"
if [ $# -gt 0 ]; then
    files=("$@")
else
    cd "$root"
    mapfile -d '' files < <(git ls-files -z 'runtime/*.cpp' 'program/*.cpp' main.cpp main_web.cpp 'tests/*.cpp' \
        2>/dev/null || find runtime program main.cpp main_web.cpp tests -name '*.cpp' -print0)
fi
if [ ! -f "$build/compile_commands.json" ]; then
    echo "no build-asan-ubsan/compile_commands.json: run cmake --preset asan-ubsan first" >&2
    exit 2
fi
if [ $# -eq 0 ]; then
    # The files this build compiles: the other system's (*_win32.cpp, the
    # Windows backend) are not built here, and have no compile command.
    mapfile -d '' files < <(printf '%s\0' "${files[@]}" | while IFS= read -r -d '' file; do
        grep -q -F "\"file\": \"$root/$file\"" "$build/compile_commands.json" && printf '%s\0' "$file"
    done)
fi

status=0
printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 1 "$self" --one || status=$?
if [ "$status" -ne 0 ]; then
    echo "clang-tidy warned (the checks and why some are off: .clang-tidy)" >&2
    exit 1
fi
echo "clang-tidy: ${#files[@]} files, no warning"
