#!/usr/bin/env bash
# Installs what is missing, builds the test configurations and runs every
# test, the window tests under an Xvfb of this script's own.
#
#   ./test.sh                      the whole suite (what CI runs)
#   AGE_FUZZ_SECONDS=3600 ./test.sh
#                                  fuzz every target for an hour instead of
#                                  the short run (corpora grow in build-fuzz/)
#   AGE_TEST_ONLY=asan ./test.sh   only the AddressSanitizer+UBSan suite
#                                  (also: tiny, tsan, fuzz)
set -euo pipefail
cd "$(dirname "$0")"

fuzz_seconds="${AGE_FUZZ_SECONDS:-20}"
only="${AGE_TEST_ONLY:-}"
jobs="$(nproc)"

tools/install_packages.sh $(sed -n 's/^build: //p' tools/packages.txt) $(sed -n 's/^test: //p' tools/packages.txt)

xvfb_pid=""
stop_xvfb() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
}
trap stop_xvfb EXIT

start_xvfb() {
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 </dev/null &
        xvfb_pid=$!
        for _ in $(seq 1 100); do
            if [ -e "/tmp/.X11-unix/X$n" ]; then
                export DISPLAY=":$n"
                return 0
            fi
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.05
        done
        stop_xvfb
    done
    echo "test.sh: could not start Xvfb" >&2
    return 1
}

configure_and_build() {
    cmake --preset "$1" >/dev/null
    cmake --build "$2" -j "$jobs"
}

# Unit tests run in parallel; the window tests after them, one at a time on
# a quiet machine (they share the display, its focus and its keyboard).
run_suite() {
    local dir="$1"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 900 -LE window </dev/null
    ctest --test-dir "$dir" --output-on-failure -j 1 --timeout 900 -L window </dev/null
}

run_asan() {
    configure_and_build asan-ubsan build-asan-ubsan
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    run_suite build-asan-ubsan
}

# The tests of the tables that grow and compact, with their blocks shrunk to a
# few entries so growth and compaction run all the time.
tiny_block_tests=(strings_test strings_random_test screen_images_test screen_text_test input_line_input_test)

run_tiny_blocks() {
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    cmake --preset tiny-blocks >/dev/null
    cmake --build build-tiny-blocks -j "$jobs" --target "${tiny_block_tests[@]}"
    local name program
    for name in "${tiny_block_tests[@]}"; do
        program="$(find build-tiny-blocks/tests -name "$name" -type f -perm -u+x | head -n 1)"
        echo "tiny blocks: $name"
        "$program" --gtest_brief=1 </dev/null
    done
}

run_tsan() {
    configure_and_build tsan build-tsan
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp"
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900 -L concurrency -LE window </dev/null
    ctest --test-dir build-tsan --output-on-failure -j 1 --timeout 900 -L window </dev/null
}

run_fuzz() {
    configure_and_build fuzz build-fuzz
    local target name corpus
    for target in "$PWD"/build-fuzz/tests/fuzz/fuzz_*; do
        [ -x "$target" ] || continue
        name="$(basename "$target")"
        corpus="$PWD/build-fuzz/corpus-run/$name"
        mkdir -p "$corpus"
        if [ -d "tests/fuzz/corpus/$name" ]; then
            cp -n tests/fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
        fi
        echo "fuzzing $name for ${fuzz_seconds}s"
        # Absolute paths: a target may change its working directory.
        "$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
            -artifact_prefix="$PWD/build-fuzz/fuzz-$name-" "$corpus" </dev/null >"$corpus.log" 2>&1 || {
            tail -n 40 "$corpus.log"
            return 1
        }
        grep -E "^Done|stat::number_of_executed_units" "$corpus.log" || true
    done
}

start_xvfb
case "$only" in
    "") run_asan; run_tiny_blocks; run_tsan; run_fuzz ;;
    asan) run_asan ;;
    tiny) run_tiny_blocks ;;
    tsan) run_tsan ;;
    fuzz) run_fuzz ;;
    *) echo "test.sh: unknown AGE_TEST_ONLY=$only" >&2; exit 2 ;;
esac
echo "test.sh: all passed"
