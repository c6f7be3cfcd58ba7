#!/usr/bin/env bash
# Installs what is missing, builds the test configurations and runs every
# test phase, the window tests under an Xvfb of this script's own.
#
#   ./test.sh                        every phase (what CI runs)
#   AGE_TEST_ONLY=window ./test.sh   only the phases named, e.g. "asan tiny"
#                                    (layers format tidy asan window tiny tsan
#                                    fuzz bench install package windows web)
#   AGE_FUZZ_SECONDS=3600 ./test.sh  fuzz every target for an hour instead of
#                                    20 s (corpora grow in build-fuzz/corpus-run/)
#   AGE_SOAK_RUNS=100 ./test.sh      the soak tests' long run: 100 random closes
#                                    (a quarter under ThreadSanitizer) and 100
#                                    signals amid keys, instead of 12 and 3
#   AGE_JOBS=6 ./test.sh             build and test with 6 jobs (default: every core)
#   AGE_VERBOSE=1 ./test.sh          the whole build and test output
#
# Each phase prints a heading and a closing count. A failing test shows its
# output; the run ends with a line per phase and "N passed, N failed", and
# exits non-zero when anything failed.
set -euo pipefail
cd "$(dirname "$0")"

fuzz_seconds="${AGE_FUZZ_SECONDS:-20}"
only="${AGE_TEST_ONLY:-}"
jobs="${AGE_JOBS:-$(nproc)}"
verbose="${AGE_VERBOSE:-}"

# The phases in order: a name and a heading. Each is run by phase_<name>,
# which reports its counts through `tally`.
phases=(
    "layers   includes and library links go only down the layer table"
    "format   every C++ file as .clang-format lays it out"
    "tidy     clang-tidy's checks over the runtime, the program, main.cpp and the tests"
    "asan     unit tests, AddressSanitizer+UBSan build"
    "window   window tests one at a time, AddressSanitizer+UBSan build"
    "tiny     tests of the growing tables, tiny-blocks build"
    "tsan     concurrency and window tests, ThreadSanitizer build"
    "fuzz     every fuzz target for ${fuzz_seconds} s, side by side, fuzz build"
    "bench    the benchmark programs build and run, bench build"
    "install  installed files, desktop entry, manual page and icons, Release build"
    "package  the Debian package, Release build"
    "windows  the Windows build, its zip and installer under Wine, windows preset"
    "web      the page in headless Chromium, web build (Emscripten)"
)

. tools/xvfb.sh
. tools/wine_session.sh
work="$(mktemp -d)"
cleanup() {
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT

duration() {
    printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

# Adds counts to the running phase's record: passed failed [skipped].
tally() {
    echo "$1 $2 ${3:-0}" >>"$work/tally"
}

# Configures a preset and builds it, or the targets named; of the build's
# output only what is not a progress line shows (warnings, errors, the
# commands that failed).
build_preset() {
    local preset="$1" dir="$2"
    shift 2
    local started=$SECONDS targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --preset "$preset" >/dev/null
    if [ -n "$verbose" ]; then
        cmake --build "$dir" -j "$jobs" "${targets[@]}"
    else
        cmake --build "$dir" -j "$jobs" "${targets[@]}" 2>&1 |
            sed -u -E '/^\[[0-9]+\/[0-9]+\] /d; /^ninja: no work to do\.$/d'
    fi
    echo "  built $dir in $(duration $((SECONDS - started)))"
}

# Runs a test preset of CMakePresets.json (which holds the build, the
# selection and the sanitizer options). mode: quiet (a count now and then) or
# each (every test's start and result, for the slow tests that run one at a
# time); a failing test's output shows in both.
run_ctest() {
    local preset="$1" mode="$2"
    shift 2
    [ -n "$verbose" ] && mode=all
    local status=0 passed failed skipped
    ctest --preset "$preset" -V "$@" </dev/null 2>&1 |
        awk -v mode="$mode" -v counts="$work/ctest-counts" -f tools/ctest_filter.awk || status=$?
    read -r passed failed skipped <"$work/ctest-counts"
    tally "$passed" "$failed" "$skipped"
    return "$status"
}

# Runs one check quietly; its output shows only when it fails. The phase
# goes on with its next check either way.
check() {
    local description="$1"
    shift
    if "$@" >"$work/check.log" 2>&1; then
        echo "  ok      $description"
        tally 1 0
    else
        echo "  FAILED  $description"
        sed 's/^/    /' "$work/check.log"
        tally 0 1
    fi
}

phase_layers() {
    cmake --preset asan-ubsan >/dev/null
    check "no include goes up the layer table, no library links upwards or in a circle" \
        python3 tools/check_layers.py --graph build-asan-ubsan
    NODE_PATH=/usr/share/nodejs cmake --preset web >/dev/null
    check "the page's build links only down the layer table too" python3 tools/check_layers.py --graph build-web
}

phase_format() {
    check "clang-format leaves every C++ file as it is" tools/format.sh --check
}

# Needs only the compile commands of the asan build, which configuring
# writes.
phase_tidy() {
    if ! command -v clang-tidy >/dev/null; then
        echo "  skipped: clang-tidy is not installed"
        tally 0 0 1
        return 0
    fi
    cmake --preset asan-ubsan >/dev/null
    # The sources the build generates, which some tests include.
    cmake --build build-asan-ubsan --target age_generated_test_sources >/dev/null
    # The page's files are read with the page's compile commands.
    NODE_PATH=/usr/share/nodejs cmake --preset web >/dev/null
    check "clang-tidy warns about nothing in runtime/, program/, main.cpp, main_web.cpp and tests/" \
        env AGE_JOBS="$jobs" tools/tidy.sh
}

phase_asan() {
    build_preset asan-ubsan build-asan-ubsan
    run_ctest unit quiet -j "$jobs"
}

# The window tests share the display, its focus and its keyboard.
phase_window() {
    build_preset asan-ubsan build-asan-ubsan
    run_ctest window each
}

# With the table blocks shrunk to a few entries, growth and compaction run
# all the time: the programs of the tests labelled tiny (the build's target
# tiny_tests).
phase_tiny() {
    build_preset tiny-blocks build-tiny-blocks tiny_tests
    run_ctest tiny quiet -j "$jobs"
}

phase_tsan() {
    build_preset tsan build-tsan
    local status=0
    run_ctest tsan-concurrency quiet -j "$jobs" || status=$?
    run_ctest tsan-window each || status=$?
    return "$status"
}

# One fuzz target's run of fuzz_seconds on its corpus (the seeds copied in
# first), its output in the corpus's log.
fuzz_run() {
    local target="$1" name corpus
    name="$(basename "$target")"
    corpus="$PWD/build-fuzz/corpus-run/$name"
    mkdir -p "$corpus"
    if [ -d "tests/fuzz/corpus/$name" ]; then
        cp -n tests/fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
    fi
    # Absolute paths: a target may change its working directory.
    "$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
        -artifact_prefix="$PWD/build-fuzz/fuzz-$name-" "$corpus" </dev/null >"$corpus.log" 2>&1
}

# The targets run side by side, at most $jobs at a time; the report follows
# when all have ended, one line per target in their order.
phase_fuzz() {
    build_preset fuzz build-fuzz
    local target name corpus runs status=0 targets=()
    for target in "$PWD"/build-fuzz/tests/fuzz/fuzz_*; do
        [ -x "$target" ] && targets+=("$target")
    done
    for target in "${targets[@]}"; do
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
            wait -n || true
        done
        name="$(basename "$target")"
        (if fuzz_run "$target"; then echo 0; else echo 1; fi >"$work/fuzz-$name.status") &
    done
    wait
    for target in "${targets[@]}"; do
        name="$(basename "$target")"
        corpus="$PWD/build-fuzz/corpus-run/$name"
        if [ "$(cat "$work/fuzz-$name.status")" = 0 ]; then
            runs="$(sed -n -E 's/^stat::number_of_executed_units: *([0-9]+)$/\1/p' "$corpus.log")"
            echo "  $name: ${runs:-?} runs in ${fuzz_seconds} s, nothing found"
            tally 1 0
        else
            echo "  $name: FAILED (log: $corpus.log)"
            tail -n 40 "$corpus.log" | sed 's/^/    /'
            tally 0 1
            status=1
        fi
    done
    return "$status"
}

# The install and package checks use the Release build of the benchmark
# phase: one Release build serves all three.
release_dir=build-bench
# The name of the command, the package, the manual page, the menu entry and
# the icons.
program_name=age-calculator
# The AppStream id, which names the metainfo file.
appstream_id=io.github.age_calculator.AgeCalculator

# One short run of each benchmark program, so that they keep building and
# running; the figures themselves are measured on a quiet machine.
benchmark_runs() {
    local program
    for program in "$release_dir"/bench/*_bench; do
        "$program" --benchmark_min_time=0.01 >/dev/null || return 1
    done
}

phase_bench() {
    build_preset bench "$release_dir"
    check "every benchmark program runs" benchmark_runs
}

# What `cmake --install` puts under its prefix.
installed_files=(
    "bin/$program_name"
    "share/applications/$program_name.desktop"
    "share/doc/$program_name/README.md"
    "share/doc/$program_name/changelog.Debian.gz"
    "share/doc/$program_name/copyright"
    "share/icons/hicolor/128x128/apps/$program_name.png"
    "share/icons/hicolor/16x16/apps/$program_name.png"
    "share/icons/hicolor/256x256/apps/$program_name.png"
    "share/icons/hicolor/32x32/apps/$program_name.png"
    "share/icons/hicolor/48x48/apps/$program_name.png"
    "share/icons/hicolor/64x64/apps/$program_name.png"
    "share/man/man1/$program_name.1.gz"
    "share/metainfo/$appstream_id.metainfo.xml"
)

stage="$work/stage"

stage_install() {
    rm -rf "$stage"
    DESTDIR="$stage" cmake --install "$release_dir" --prefix /usr
}

# Compares a list of paths on standard input with installed_files.
is_installed_file_list() {
    local listed
    listed="$(sort)"
    diff -u <(printf '%s\n' "${installed_files[@]}" | sort) <(printf '%s\n' "$listed")
}

stage_holds_installed_files() {
    [ -d "$stage/usr" ] && (cd "$stage/usr" && find . -type f -o -type l) | sed 's#^\./##' | is_installed_file_list
}

desktop_entry_is_valid() {
    local entry="$stage/usr/share/applications/$program_name.desktop" out
    out="$(desktop-file-validate "$entry" 2>&1)" || { echo "$out"; return 1; }
    # Hints and warnings leave the status at 0; they fail here too.
    [ -z "$out" ] || { echo "$out"; return 1; }
    grep -qx "Exec=$program_name" "$entry" && grep -qx "Icon=$program_name" "$entry" &&
        grep -qx "StartupWMClass=${program_name^}" "$entry"
}

manual_page_renders() {
    local page="$stage/usr/share/man/man1/$program_name.1.gz" warnings
    warnings="$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)"
    [ -z "$warnings" ] || { echo "$warnings"; return 1; }
    MANWIDTH=80 man -l "$page" | grep -q '^EXIT STATUS'
}

icons_have_their_sizes() {
    local icon size description
    for icon in "$stage"/usr/share/icons/hicolor/*/apps/$program_name.png; do
        size="$(basename "$(dirname "$(dirname "$icon")")")"
        description="$(file -b "$icon")"
        echo "$size: $description"
        case "$description" in
            "PNG image data, ${size%x*} x ${size#*x},"*) ;;
            *) return 1 ;;
        esac
    done
}

project_version() {
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$release_dir/CMakeCache.txt"
}

# The text of one element of the metainfo, or of an attribute of it.
metainfo_value() {
    python3 -c 'import sys, xml.etree.ElementTree as t
node = t.parse(sys.argv[1]).getroot().find(sys.argv[2])
print("" if node is None else node.get(sys.argv[3]) if len(sys.argv) > 3 else node.text)' "$@"
}

metainfo_is_valid() {
    local metainfo="$stage/usr/share/metainfo/$appstream_id.metainfo.xml" launched
    # --strict: anything above a pedantic hint fails.
    appstreamcli validate --no-net --strict --pedantic "$metainfo" || return 1
    [ "$(metainfo_value "$metainfo" id)" = "$appstream_id" ] || { echo "the id is not the file's name"; return 1; }
    launched="$(metainfo_value "$metainfo" "launchable[@type='desktop-id']")"
    [ -f "$stage/usr/share/applications/$launched" ] || { echo "it launches $launched, which is not installed"; return 1; }
    [ "$(metainfo_value "$metainfo" provides/binary)" = "$program_name" ] || { echo "it provides another command"; return 1; }
    [ "$(metainfo_value "$metainfo" releases/release version)" = "$(project_version)" ] ||
        { echo "its newest release is not the project's version"; return 1; }
}

phase_install() {
    build_preset bench "$release_dir"
    check "cmake --install puts the program into a staging tree" stage_install
    check "the tree holds exactly the program, its menu entry, metainfo, icons, manual page and documents" \
        stage_holds_installed_files
    check "desktop-file-validate accepts the entry; it runs $program_name, shows its icon, matches its class" \
        desktop_entry_is_valid
    check "the manual page renders without a warning" manual_page_renders
    check "appstreamcli validate --no-net passes the metainfo; it launches the menu entry, names the command" \
        metainfo_is_valid
    check "each icon is a PNG of its size" icons_have_their_sizes
    check "the committed icons are tools/generate_icons.py's output" python3 tools/generate_icons.py --check
}

package_file() {
    find "$release_dir" -maxdepth 1 -name "${program_name}_*.deb" | head -n 1
}

build_package() {
    rm -f "$release_dir/${program_name}"_*.deb
    (cd "$release_dir" && cpack -G DEB)
}

package_fields_are_right() {
    local deb version
    deb="$(package_file)"
    version="$(project_version)"
    dpkg-deb -I "$deb"
    [ "$(dpkg-deb -f "$deb" Package)" = "$program_name" ] && [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] &&
        [ "$(dpkg-deb -f "$deb" Section)" = utils ] && [ -n "$(dpkg-deb -f "$deb" Maintainer)" ]
}

# Debian 12's runtime packages of freeglut, GLEW and SDL2.
depends_names_runtime_packages() {
    local depends package
    depends="$(dpkg-deb -f "$(package_file)" Depends)"
    echo "Depends: $depends"
    for package in libglut3.12 libglew2.2 libsdl2-2.0-0; do
        echo ", $depends," | grep -q -E "[,|] *$package( \(|,| \|)" || { echo "missing: $package"; return 1; }
    done
}

package_holds_installed_files() {
    dpkg-deb -c "$(package_file)" | awk '$1 !~ /^d/ { print $6 }' | sed 's#^\./usr/##' | is_installed_file_list
}

# A file of the package, by its path under /usr.
package_member() {
    dpkg-deb --fsys-tarfile "$(package_file)" | tar -xO "./usr/$1"
}

# The permission text of LICENSE, as a copyright file's License paragraph
# carries it (one space in front, " ." for an empty line).
licence_permission_text() {
    sed -n '/^Permission is hereby granted/,$p' LICENSE | sed 's/^$/./; s/^/ /'
}

# The text (the indented lines) of a copyright file's stand-alone License
# paragraph of the licence named.
licence_paragraph() {
    awk -v name="$1" '
        paragraph_start && $0 == "License: " name { text = 1; next }
        text && !/^ / { exit }
        text { print }
        { paragraph_start = $0 == "" }'
}

package_has_copyright_and_changelog() {
    local copyright changelog
    copyright="$(package_member "share/doc/$program_name/copyright")" || return 1
    [ "$(head -n 1 <<<"$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        { echo "the copyright file is not machine-readable"; return 1; }
    # Files: * is under the MIT licence (Expat), whose text is LICENSE's.
    [ "$(awk '/^Files: \*$/ { files = 1; next } files && /^License:/ { print $2; exit }' <<<"$copyright")" = Expat ] ||
        { echo "Files: * is not under Expat"; return 1; }
    licence_paragraph Expat <<<"$copyright" |
        diff -u <(licence_permission_text) - || { echo "the Expat text is not LICENSE's"; return 1; }
    changelog="$(package_member "share/doc/$program_name/changelog.Debian.gz" | zcat)" || return 1
    head -n 1 <<<"$changelog" | grep -q -F "$program_name ($(project_version)-1) " ||
        { echo "the changelog's newest entry is not this version: $(head -n 1 <<<"$changelog")"; return 1; }
}

# Debian's package lists as apt keeps them, decompressed.
debian_package_lists() {
    local list
    for list in /var/lib/apt/lists/*_Packages /var/lib/apt/lists/*_Packages.*; do
        [ -f "$list" ] && /usr/lib/apt/apt-helper cat-file "$list"
    done
}

have_debian_package_lists() {
    compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null
}

# Neither a package nor a virtual package of Debian's has the package's name;
# where apt-file's contents lists are there, no package has its command or
# manual page either.
package_name_is_not_debians() {
    local name found
    name="$(dpkg-deb -f "$(package_file)" Package)"
    found="$(debian_package_lists | grep -E -x "Package: $name|Provides: (.*, )?$name( \(.*\))?(, .*)?" | sort -u)"
    [ -z "$found" ] || { echo "Debian's package lists have: $found"; return 1; }
    if compgen -G '/var/lib/apt/lists/*Contents-*' >/dev/null; then
        found="$(/usr/lib/apt/apt-helper cat-file /var/lib/apt/lists/*Contents-* |
            grep -E "^usr/(bin/$name|share/man/man1/$name\.1\.gz)[[:space:]]" | sort -u)"
        [ -z "$found" ] || { echo "Debian's packages have: $found"; return 1; }
    fi
}

# Errors and warnings fail; the other tags only show with a failure.
lintian_finds_nothing() {
    local out status=0
    out="$(lintian --fail-on error,warning --info --pedantic "$(package_file)" 2>&1)" || status=$?
    echo "$out"
    [ "$status" -eq 0 ] && ! grep -q -E '^[EW]: ' <<<"$out"
}

phase_package() {
    if ! command -v dpkg-deb >/dev/null; then
        echo "  skipped: dpkg-deb is not installed"
        tally 0 0 1
        return 0
    fi
    build_preset bench "$release_dir"
    check "cpack -G DEB builds the package" build_package
    check "the package is $program_name of the project's version, section utils, with a maintainer" package_fields_are_right
    check "Depends names libglut3.12, libglew2.2 and libsdl2-2.0-0" depends_names_runtime_packages
    check "the package holds the installed files" package_holds_installed_files
    check "it carries a machine-readable copyright file with LICENSE's text and this version's changelog" \
        package_has_copyright_and_changelog
    if have_debian_package_lists; then
        check "no Debian package (in apt's package lists) has the package's name" package_name_is_not_debians
    else
        echo "  skipped: apt has no package lists to look the name up in"
        tally 0 0 1
    fi
    check "lintian reports no error and no warning" lintian_finds_nothing
}

# The DLLs a Windows program may import: Windows' own, which every
# Windows 10 and 11 has.
windows_system_dlls="advapi32 gdi32 glu32 kernel32 msvcrt opengl32 shcore shell32 user32 winmm api-ms-win-core-synch-l1-2-0"

windows_imports_are_the_systems() {
    local dumped dll
    dumped="$(x86_64-w64-mingw32-objdump -p build-windows/age-calculator.exe)" || return 1
    grep -q -E '^Subsystem[[:space:]]+00000002' <<<"$dumped" || { echo "not the GUI subsystem"; return 1; }
    for dll in $(sed -n -E 's/^[[:space:]]*DLL Name: (.*)\.dll$/\1/Ip' <<<"$dumped" | tr 'A-Z' 'a-z'); do
        [[ " $windows_system_dlls " == *" $dll "* ]] || { echo "imports $dll.dll, which Windows does not have"; return 1; }
    done
}

# The cross-built Windows program, its zip and its installer (the README's
# one command), then under Wine on an Xvfb of the phase's own: the unit
# test programs, the end-to-end tests of the asan-ubsan build driving the
# Windows program, the zip's program, and the installer's silent install
# and uninstall (tools/windows_tests.sh).
phase_windows() {
    if ! tools/install_packages.sh $(sed -n -E 's/^wine: //p' tools/packages.txt) >"$work/wine-install.log" 2>&1 ||
        ! find_wine64 >/dev/null; then
        echo "  skipped: Wine cannot be installed here ($(tail -n 1 "$work/wine-install.log"))"
        tally 0 0 1
        return 0
    fi
    local started=$SECONDS
    if [ -n "$verbose" ]; then
        cmake --workflow --preset windows
    else
        cmake --workflow --preset windows 2>&1 |
            sed -u -E '/^\[[0-9]+\/[0-9]+\] /d; /^ninja: no work to do\.$/d; /^(Executing workflow step|-- |Preset CMake variables:)/d; /^  [A-Z_]+(:[A-Z]+)?="/d; /^$/d'
    fi
    echo "  built build-windows in $(duration $((SECONDS - started)))"
    check "the Windows build's libraries link only down the layer table, its backend's too" \
        python3 tools/check_layers.py --graph build-windows
    check "age-calculator.exe is a GUI program that imports only Windows' own DLLs" windows_imports_are_the_systems
    build_preset asan-ubsan build-asan-ubsan program_e2e_test keypad_layout_test display_modes_test windows_boxes_test
    : >"$work/windows-tally"
    local status=0
    tools/with_wine tools/windows_tests.sh "$work/windows-tally" || status=$?
    cat "$work/windows-tally" >>"$work/tally"
    return "$status"
}

# The page: built by Emscripten (the web preset) with the error probe's page
# beside it, its screenshots read by the host build's decoder, and driven
# in headless Chromium by tests/web/web_test.py.
phase_web() {
    # Debian's Emscripten runs its tools under Debian's Node.
    export NODE_PATH=/usr/share/nodejs
    build_preset web build-web all age_probe_site
    build_preset asan-ubsan build-asan-ubsan screen_decode
    local status=0 counts
    python3 tests/web/web_test.py </dev/null >"$work/web.log" 2>&1 || status=$?
    # Each case's result, then (when one failed) what unittest said of it.
    sed -n -E 's/^(test_[a-z0-9_]+) \(__main__\.([A-Za-z]+)\..*\) \.\.\. (ok|FAIL|ERROR)$/  \3\t\2.\1/p' \
        "$work/web.log" | sed 's/^  ok\t/  ok      /; s/^  \(FAIL\|ERROR\)\t/  FAILED  /'
    if [ -n "$verbose" ] || [ "$status" -ne 0 ]; then
        sed -n '/^=====/,$p' "$work/web.log" | sed 's/^/    /'
    fi
    counts="$(sed -n -E 's/^web tests: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' "$work/web.log")"
    [ -n "$counts" ] || { sed 's/^/    /' "$work/web.log"; return 1; }
    tally $counts
    return "$status"
}

selected=()
for entry in "${phases[@]}"; do
    name="${entry%% *}"
    if [ -z "$only" ] || [[ " $only " == *" $name "* ]]; then
        selected+=("$entry")
    fi
done
for name in $only; do
    printf '%s\n' "${phases[@]}" | grep -q "^$name " || { echo "test.sh: unknown phase \"$name\" in AGE_TEST_ONLY" >&2; exit 2; }
done

echo "== set-up: packages and a display"
tools/install_packages.sh $(sed -n -E 's/^(build|test|package|windows|web): //p' tools/packages.txt)
start_xvfb
echo "  Xvfb on display $DISPLAY"

summary=()
total_passed=0
total_failed=0
total_skipped=0
index=0
for entry in "${selected[@]}"; do
    index=$((index + 1))
    name="${entry%% *}"
    heading="$(echo "${entry#* }" | sed 's/^ *//')"
    echo
    echo "== [$index/${#selected[@]}] $name: $heading (at $(duration $SECONDS))"
    : >"$work/tally"
    started=$SECONDS
    # In a subshell of its own, with errexit, so a failing step ends only its
    # phase, and exports stay in it.
    set +e
    (
        set -e
        "phase_$name"
    )
    status=$?
    set -e
    read -r passed failed skipped < <(awk '{ p += $1; f += $2; s += $3 } END { print p + 0, f + 0, s + 0 }' "$work/tally")
    note=""
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        # The phase stopped before a test could fail: a build, say.
        failed=1
        note=" (the phase itself failed)"
    fi
    line="$passed passed, $failed failed"
    [ "$skipped" -gt 0 ] && line="$line, $skipped skipped"
    echo "-- $name: $line in $(duration $((SECONDS - started)))$note"
    summary+=("$(printf '  %-8s %-34s %8s%s' "$name" "$line" "$(duration $((SECONDS - started)))" "$note")")
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    total_skipped=$((total_skipped + skipped))
done

echo
echo "== summary ($(duration $SECONDS) in all)"
printf '%s\n' "${summary[@]}"
if [ "$total_skipped" -gt 0 ]; then
    echo "$total_passed passed, $total_failed failed, $total_skipped skipped"
else
    echo "$total_passed passed, $total_failed failed"
fi
[ "$total_failed" -eq 0 ]
