# What the test scripts share: counting failures, comparing, and the closing line and status.
# Source it; the script then calls `finish` last.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { # description, expected, actual
    if [[ "$2" == "$3" ]]; then echo "ok: $1"; else fail "$1: expected [$2], got [$3]"; fi
}
finish() {
    [[ $failures -eq 0 ]] && echo "all passed" || echo "$failures failed"
    exit $((failures > 0))
}

# Makes the scratch folder $work. At the script's exit it is removed, and the processes whose ids the
# script added to $pids and the X server of start_xvfb are stopped, however the script ends.
use_scratch() {
    work=$(mktemp -d)
    pids=() xvfb_pid=""
    trap stop_scratch EXIT
}
stop_scratch() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}

# Starts a private X server of WxH pixels, its display number chosen by the server; sets DISPLAY and
# xvfb_pid (stopped at exit after use_scratch). Needs the scratch folder $work. Status 1 when it did
# not start.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
    [[ -s "$work/display" ]] || return 1
    export DISPLAY=":$(cat "$work/display")"
}
