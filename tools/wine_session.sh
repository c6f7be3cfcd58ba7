# A Wine session of the tests' own, for test.sh's windows phase, the bench
# and tools/with_wine; sourced, not run. It needs DISPLAY (an Xvfb of the
# caller's, see tools/xvfb.sh).
#   start_wine_session DIR   a prefix in DIR/wine-prefix (made once: wineboot
#                            takes some seconds), never ~/.wine; openbox on
#                            the display; a wineserver that stays for the
#                            session; exports WINEPREFIX, WINEDEBUG and
#                            wine64 (the loader's path)
#   stop_wine_session        ends the session's wineserver and openbox
#                            (safe to call twice)

wine_openbox_pid=""
wine_session_prefix=""

# The first of the programs named that is there: on PATH or in the folders
# where Debian keeps Wine's loader and server (out of PATH).
find_wine_program() {
    local name candidate
    for name in "$@"; do
        for candidate in "$(command -v "$name" 2>/dev/null)" "/usr/lib/wine/$name" "/usr/lib64/wine/$name"; do
            if [ -n "$candidate" ] && [ -x "$candidate" ]; then
                echo "$candidate"
                return 0
            fi
        done
    done
    return 1
}

find_wine64() {
    find_wine_program wine64
}

start_wine_session() {
    local dir="$1"
    wine64="$(find_wine64)" || { echo "no wine64 (apt-get install wine64)" >&2; return 1; }
    wineserver="$(find_wine_program wineserver wineserver64)" || { echo "no wineserver" >&2; return 1; }
    export wine64 wineserver
    export WINEPREFIX="$dir/wine-prefix"
    wine_session_prefix="$WINEPREFIX"
    # Wine's own lines only for errors; no Mono or Gecko installer asking
    # to download anything.
    export WINEDEBUG="${WINEDEBUG:--all}"
    export WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$dir"
    # Without a window manager Wine waits 2 s on every window it destroys.
    openbox >"$dir/openbox.log" 2>&1 </dev/null &
    wine_openbox_pid=$!
    if [ ! -f "$WINEPREFIX/.age-ready" ]; then
        # Output to files, not pipes: Wine's services keep inherited
        # descriptors open for as long as they run.
        "$wine64" wineboot -i >"$dir/wineboot.log" 2>&1 </dev/null || {
            cat "$dir/wineboot.log" >&2
            return 1
        }
        # The X server's own screen size: with XRandR Wine reports a
        # 1024x768 monitor on a larger Xvfb.
        "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N /f \
            >"$dir/reg.log" 2>&1 </dev/null || {
            cat "$dir/reg.log" >&2
            return 1
        }
        touch "$WINEPREFIX/.age-ready"
        # The desktop process that wineboot started read the old setting.
        "$wineserver" -k
        "$wineserver" -w
    fi
    "$wineserver" -p || {
        echo "a Wine session already runs on $WINEPREFIX (another test run or bench/e2e_figures?)" >&2
        return 1
    }
}

stop_wine_session() {
    if [ -n "$wine_session_prefix" ]; then
        WINEPREFIX="$wine_session_prefix" "$wineserver" -k 2>/dev/null || true
        WINEPREFIX="$wine_session_prefix" "$wineserver" -w 2>/dev/null || true
        wine_session_prefix=""
    fi
    if [ -n "$wine_openbox_pid" ]; then
        kill "$wine_openbox_pid" 2>/dev/null || true
        wait "$wine_openbox_pid" 2>/dev/null || true
        wine_openbox_pid=""
    fi
}
