# An Xvfb that picks a free display itself (-displayfd), for test.sh and
# tools/with_xvfb; sourced, not run.
#   start_xvfb   starts the server and exports DISPLAY
#   stop_xvfb    stops it (safe to call twice)

xvfb_pid=""
xvfb_dir=""

start_xvfb() {
    xvfb_dir="$(mktemp -d)"
    mkfifo "$xvfb_dir/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$xvfb_dir/display" >"$xvfb_dir/log" 2>&1 </dev/null &
    xvfb_pid=$!
    # The number arrives once the server accepts connections; end of file
    # means it ended first.
    local number=""
    if ! read -r -t 30 number <"$xvfb_dir/display" || [ -z "$number" ]; then
        echo "Xvfb did not start:" >&2
        cat "$xvfb_dir/log" >&2
        stop_xvfb
        return 1
    fi
    export DISPLAY=":$number"
}

stop_xvfb() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
    if [ -n "$xvfb_dir" ]; then
        rm -rf "$xvfb_dir"
        xvfb_dir=""
    fi
}
