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

# A file's first differences only: the command below mends them all.
unformatted=()
for file in "${files[@]}"; do
    if ! out="$(clang-format --dry-run -Werror "$file" 2>&1)"; then
        unformatted+=("$file")
        head -n 9 <<<"$out"
    fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "${#unformatted[@]} file(s) differ from .clang-format's layout; to mend them (clang-format -i):"
    echo "  tools/format.sh ${unformatted[*]}"
    exit 1
fi
