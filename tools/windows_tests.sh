#!/usr/bin/env bash
# The Windows build's tests under Wine, for test.sh's windows phase; run
# inside tools/with_wine (an Xvfb of its own and a Wine session on it):
#
#   tools/with_wine tools/windows_tests.sh TALLY
#
# The unit test programs of build-windows, the end-to-end tests of the
# asan-ubsan build driving build-windows/age-calculator.exe through wine64,
# the zip's program, and the installer's silent install and uninstall. Each
# check prints one line; TALLY gets a line "passed failed" per check group.
# Every program's output goes to a file, never a pipe: Wine's services keep
# the descriptors they inherit open for as long as they run.
set -uo pipefail
cd "$(dirname "$0")/.."

tally_file="$1"
windows=build-windows
linux=build-asan-ubsan
logs="$PWD/$windows/test-logs"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows/CMakeCache.txt")"
rm -rf "$logs"
mkdir -p "$logs"

tally() {
    echo "$1 $2" >>"$tally_file"
}

# The counts of a GoogleTest program's log: "passed failed". A Windows
# program's lines end in CR LF.
gtest_counts() {
    local passed failed
    passed="$(tr -d '\r' <"$1" | sed -n -E 's/^\[  PASSED  \] ([0-9]+) tests?\.$/\1/p' | tail -n 1)"
    failed="$(tr -d '\r' <"$1" | sed -n -E 's/^\[  FAILED  \] ([0-9]+) tests?, listed below:$/\1/p' | tail -n 1)"
    echo "${passed:-0} ${failed:-0}"
}

# Runs a GoogleTest program (its command line after the log's name) and
# counts it; a failure, or a program that ends without its summary, shows
# the log's end.
run_gtest() {
    local name="$1" log="$logs/$1.log"
    shift
    local status=0 passed failed
    "$@" >"$log" 2>&1 </dev/null || status=$?
    read -r passed failed < <(gtest_counts "$log")
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        failed=1
    fi
    if [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]; then
        echo "  ok      $name: $passed passed"
    else
        echo "  FAILED  $name: $passed passed, $failed failed (status $status; log: $log)"
        grep -E '^\[  FAILED  \]|Failure$' "$log" | head -n 20 | sed 's/^/    /'
        tail -n 30 "$log" | sed 's/^/    /'
        [ "$failed" -eq 0 ] && failed=1
    fi
    tally "$passed" "$failed"
}

# Runs one check quietly; its output shows only when it fails.
check() {
    local description="$1"
    shift
    if "$@" >"$logs/check.log" 2>&1 </dev/null; then
        echo "  ok      $description"
        tally 1 0
    else
        echo "  FAILED  $description"
        sed 's/^/    /' "$logs/check.log"
        tally 0 1
    fi
}

echo "  -- unit test programs under wine64"
while read -r program; do
    [ -n "$program" ] || continue
    run_gtest "$(basename "$program" .exe)" "$wine64" "$program"
done <"$windows/windows_tests.txt"

echo "  -- end-to-end tests: the Linux test programs drive the Windows build"
export AGE_TEST_RUNNER="$wine64"
export AGE_TEST_PROGRAM="$PWD/$windows/age-calculator.exe"
export AGE_TEST_DIVISION_PROBE="$PWD/$windows/tests/e2e/age_division_probe.exe"
export AGE_TEST_BOX_ANSWER="$PWD/$windows/tests/e2e/box_answer.exe"
export AGE_TEST_SHARED_DISPLAY=1
run_gtest program_e2e_test "$linux/tests/e2e/program_e2e_test"
run_gtest keypad_layout_test "$linux/tests/e2e/keypad_layout_test"
# On the session's display, under its openbox.
run_gtest display_modes_test "$linux/tests/e2e/display_modes_test" --gtest_filter='*under_openbox*'
run_gtest windows_boxes_test "$linux/tests/e2e/windows_boxes_test"

echo "  -- the monitor's scale"
# Wine's display resolution as Windows' Settings set it: at 150 % the
# window stays 640x400, a whole-number scale. (At 200 % Wine gives the
# window its 1280x800, but what it shows there is not yet the page: that
# case is left out until it is.)
window_size_at_dpi() {
    local dpi="$1" wanted="$2" status=0
    "$wine64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >"$logs/dpi.log" 2>&1 ||
        return 1
    # The desktop process reads the resolution when the session starts.
    "$wineserver" -k
    "$wineserver" -w
    "$wineserver" -p
    AGE_TEST_EXPECTED_SIZE="$wanted" run_gtest "scale_at_${dpi}_dpi" "$linux/tests/e2e/program_e2e_test" \
        --gtest_filter='*the_window_takes_the_desktops_scale*' || status=1
    "$wine64" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >>"$logs/dpi.log" 2>&1
    "$wineserver" -k
    "$wineserver" -w
    "$wineserver" -p
    return "$status"
}
window_size_at_dpi 144 640x400

echo "  -- the zip"
unpacked="$logs/zip"
unpack_zip() {
    rm -rf "$unpacked" && mkdir -p "$unpacked" &&
        (cd "$unpacked" && unzip -q "$OLDPWD/$windows/age-calculator-$version-windows-x64.zip") &&
        local top="$unpacked/age-calculator-$version-windows-x64" &&
        for file in age-calculator.exe LICENSE.txt README.txt third-party/freeglut.txt third-party/glew.txt \
            third-party/mingw-w64.txt third-party/gcc-runtime.txt; do
            [ -f "$top/$file" ] || { echo "the zip has no $file"; return 1; }
        done
}
check "the zip holds the program, LICENSE.txt, README.txt and the third-party licences" unpack_zip
AGE_TEST_PROGRAM="$unpacked/age-calculator-$version-windows-x64/age-calculator.exe" \
    run_gtest zip_program_run "$linux/tests/e2e/program_e2e_test" --gtest_filter='*two_years_give_the_age*'

echo "  -- the installer, silently"
setup="$PWD/$windows/age-calculator-$version-setup.exe"
# A folder of the prefix's own, without a blank: /D= takes the rest of the
# command line as it is, and Wine would quote a blank.
install_dir='C:\AgeCalculatorTest'
installed="$WINEPREFIX/drive_c/AgeCalculatorTest"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Age calculator.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\age-calculator'

registry_value() {
    "$wine64" reg query "$uninstall_key" /v "$1" >"$logs/reg.txt" 2>&1 </dev/null || return 1
    sed -n -E "s/^ +$1 +REG_[A-Z_]+ +(.*)\r?$/\1/p" "$logs/reg.txt" | tr -d '\r'
}

silent_install() {
    rm -rf "$installed"
    "$wine64" "$setup" /S "/D=$install_dir" || return 1
    local file
    for file in age-calculator.exe uninstall.exe LICENSE.txt README.txt third-party/freeglut.txt third-party/glew.txt; do
        [ -f "$installed/$file" ] || { echo "not installed: $file"; return 1; }
    done
}

start_menu_entry() {
    [ -f "$shortcut" ] || { echo "no $shortcut"; return 1; }
}

# name, then the value it must have ("" only: any value that is set).
apps_and_features_entry() {
    local line name wanted value
    while read -r line; do
        name="${line%%=*}"
        wanted="${line#*=}"
        value="$(registry_value "$name")" || { echo "no $name"; cat "$logs/reg.txt"; return 1; }
        if [ -n "$wanted" ] && [ "$value" != "$wanted" ]; then
            echo "$name is '$value', not '$wanted'"
            return 1
        fi
        [ -n "$value" ] || { echo "$name is empty"; return 1; }
    done <<EOF
DisplayName=Age calculator
DisplayVersion=$version
Publisher=age-calculator developers
DisplayIcon=$install_dir\\age-calculator.exe,0
UninstallString="$install_dir\\uninstall.exe"
QuietUninstallString="$install_dir\\uninstall.exe" /S
NoModify=0x1
NoRepair=0x1
EstimatedSize=
EOF
}

# The uninstaller runs from a copy of itself, which goes on after the
# first process ends: the folder's going is the sign it finished.
silent_uninstall() {
    "$wine64" "$install_dir\\uninstall.exe" /S || return 1
    local tries
    for tries in $(seq 1 200); do
        [ -e "$installed" ] || break
        sleep 0.05
    done
    if [ -e "$installed" ]; then
        echo "left behind:"
        find "$installed"
        return 1
    fi
    [ ! -e "$shortcut" ] || { echo "the Start-menu entry is left"; return 1; }
    if "$wine64" reg query "$uninstall_key" >"$logs/reg.txt" 2>&1 </dev/null; then
        echo "the Apps & features entry is left:"
        cat "$logs/reg.txt"
        return 1
    fi
}

check "the installer installs silently (/S) into the folder /D= names" silent_install
check "the Start menu has the entry \"Age calculator\"" start_menu_entry
check "Apps & features has its entry: name, version, publisher, icon, (quiet) uninstall, size, no modify or repair" \
    apps_and_features_entry
AGE_TEST_PROGRAM="$installed/age-calculator.exe" \
    run_gtest installed_program_run "$linux/tests/e2e/program_e2e_test" --gtest_filter='*two_years_give_the_age*'
check "the uninstaller (/S) leaves no file, no Start-menu entry and no registry key behind" silent_uninstall
