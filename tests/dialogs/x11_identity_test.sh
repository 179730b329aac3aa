#!/usr/bin/env bash
# How the windows present themselves to the desktop under Xvfb: WM_CLASS "klvr", "Klvr" and the
# program icon (_NET_WM_ICON) on every window, a title on the about box, and the help viewer opened
# centred over the dialog. Exit 77 (skipped) without Xvfb, xdotool, xprop or xwininfo.
set -uo pipefail
source "$(dirname "$0")/../support/checks.sh"
klvr="$1"
for tool in Xvfb xdotool xprop xwininfo; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done

use_scratch
start_xvfb 1024x768 || { echo "Xvfb did not start: skipped"; exit 77; }
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/klvr"
printf '[ScreenSaver.Kelvaroon]\nObjects=1 1\n' >"$XDG_CONFIG_HOME/klvr/KLVR.INI"

wait_window() { # name pattern; up to 15 s (the sanitiser build on a loaded machine is slow to start)
    for _ in $(seq 150); do
        local w; w=$(xdotool search --name "$1" 2>/dev/null | head -1)
        [[ -n "$w" ]] && { echo "$w"; return 0; }; sleep 0.1
    done
    return 1
}
# WM_CLASS and the sizes of the icons in _NET_WM_ICON (width x height of each, in order).
identity() {
    local class icons
    class=$(xprop -id "$1" WM_CLASS | sed 's/.*= //')
    icons=$(xprop -id "$1" _NET_WM_ICON | sed -n 's/.*Icon (\([0-9]*\) x \([0-9]*\)).*/\1x\2/p' | tr '\n' ' ')
    echo "$class; $icons"
}
expected='"klvr", "Klvr"; 16x16 32x32 48x48 '
geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'; }

# 1. The configuration dialog, its about box and the help viewer.
"$klvr" -c >"$work/klvr.log" 2>&1 & pids+=($!)
if dialog=$(wait_window '^Kelvaroon 3D$'); then
    check "configuration dialog" "$expected" "$(identity "$dialog")"
    xdotool windowfocus --sync "$dialog" 2>/dev/null; sleep 0.3
    xdotool key alt+a
    if about=$(wait_window '^About Kelvaroon 3D$'); then
        echo "ok: the about box is titled \"About Kelvaroon 3D\""
        check "about box" "$expected" "$(identity "$about")"
        xdotool key Return
        for _ in $(seq 50); do [[ -z "$(xdotool search --name '^About Kelvaroon 3D$' 2>/dev/null)" ]] && break; sleep 0.1; done
        [[ -z "$(xdotool search --name '^About Kelvaroon 3D$' 2>/dev/null)" ]] || fail "Return did not close the about box"
    else
        fail "no about box titled \"About Kelvaroon 3D\""
    fi
    xdotool windowfocus --sync "$dialog" 2>/dev/null; sleep 0.2
    xdotool key alt+h
    if help=$(wait_window 'KLVR.HLP|Help'); then
        check "help viewer" "$expected" "$(identity "$help")"
        read -r dx dy dw dh <<<"$(geometry "$dialog")"
        read -r hx hy hw hh <<<"$(geometry "$help")"
        # Centred over the dialog, within a pixel of rounding.
        near() { local d=$(($2 - $3)); ((d >= -1 && d <= 1)) && echo "ok: $1" || fail "$1: centre $3, dialog's $2"; }
        near "help viewer centred over the dialog horizontally" $((dx + dw / 2)) $((hx + hw / 2))
        near "help viewer centred over the dialog vertically" $((dy + dh / 2)) $((hy + hh / 2))
    else
        fail "the help viewer did not open"
    fi
else
    fail "the configuration dialog did not open"
fi
kill "${pids[@]}" 2>/dev/null; pids=()

# 2. The full-screen saver window.
"$klvr" >"$work/saver.log" 2>&1 & pids+=($!)
saver=""
for _ in $(seq 150); do
    saver=$(xwininfo -root -children | awk '/ 1024x768\+0\+0 / { print $1; exit }')
    [[ -n "$saver" ]] && break; sleep 0.1
done
if [[ -n "$saver" ]]; then check "full-screen saver window" "$expected" "$(identity "$saver")"
else fail "no full-screen saver window"; fi

finish
