#!/usr/bin/env bash
# Installs what is missing, builds the release configuration in build/ and
# starts the program, passing the arguments on. AGE_JOBS=N limits the build
# to N parallel jobs.
set -euo pipefail
cd "$(dirname "$0")"

if [ -z "${DISPLAY:-}" ]; then
    echo "run.sh: no X display (DISPLAY is not set); the program needs a window." >&2
    exit 1
fi

tools/install_packages.sh $(sed -n 's/^build: //p' tools/packages.txt)
cmake --preset release >/dev/null
# AGE_JOBS limits the parallel build jobs, as for test.sh.
cmake --build build -j "${AGE_JOBS:-$(nproc)}"
exec build/age-calculator "$@"
