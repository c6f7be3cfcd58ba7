#!/usr/bin/env bash
# Lays out C++ files as .clang-format says, in place (clang-format -i).
#
#   tools/format.sh                 every C++ file of the tree
#   tools/format.sh FILE...         the files named
#   tools/format.sh --check [FILE...]
#                                   changes nothing: shows where each file
#                                   differs and the command that mends them,
#                                   and fails when any does (test.sh's
#                                   format phase)
set -euo pipefail

check=""
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi

# Every C++ file: git's list in a checkout, else every one outside the build
# folders; the paths are relative to the top of the tree.
cpp_sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z '*.cpp' '*.h'
    else
        find . -path ./build -prune -o -path './build-*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
            sed -z 's#^\./##'
    fi
}

if [ $# -gt 0 ]; then
    files=("$@")
else
    cd "$(dirname "$0")/.."
    mapfile -d '' files < <(cpp_sources)
fi

if [ -z "$check" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi

# One clang-format run over all the files; of its report the first lines,
# then the files it names and the command that mends them.
status=0
out="$(printf '%s\0' "${files[@]}" | xargs -0 clang-format --dry-run -Werror 2>&1)" || status=$?
if [ "$status" -ne 0 ]; then
    head -n 30 <<<"$out"
    mapfile -t unformatted < <(sed -n -E 's/^(.+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' <<<"$out" | awk '!seen[$0]++')
    if [ ${#unformatted[@]} -eq 0 ]; then
        exit "$status"
    fi
    echo "${#unformatted[@]} file(s) differ from .clang-format's layout; to mend them (clang-format -i):"
    echo "  tools/format.sh ${unformatted[*]}"
    exit 1
fi
