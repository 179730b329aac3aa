#!/usr/bin/env bash
# The real configuration dialog and password prompt under Xvfb, driven with xdotool as a user would.
# Exit 77 (skipped) without Xvfb or xdotool.
set -uo pipefail
source "$(dirname "$0")/../support/checks.sh"
klvr="$1"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "no Xvfb or xdotool: skipped"; exit 77; }

use_scratch

start_xvfb 1024x768 || { echo "Xvfb did not start: skipped"; exit 77; }
export XDG_CONFIG_HOME="$work/config"
ini="$XDG_CONFIG_HOME/klvr/KLVR.INI"
mkdir -p "$XDG_CONFIG_HOME/klvr"

# A finder prints the id of the window named $1, nothing when there is none; asked every tenth of a
# second.
wait_found() { # finder, name, tenths of a second (15 s by default: the sanitiser build on a loaded machine is slow to start)
    for _ in $(seq "${3:-150}"); do local w; w=$("$1" "$2"); [[ -n "$w" ]] && { echo "$w"; return 0; }; sleep 0.1; done
    return 1
}
wait_none() { # finder, name
    for _ in $(seq 50); do [[ -z "$("$1" "$2")" ]] && return 0; sleep 0.1; done
    return 1
}
window() { xdotool search --name "^$1\$" 2>/dev/null | head -1; }
wait_window() { wait_found window "$@"; }
wait_gone() { wait_none window "$1"; }
wait_exit() { # pid
    for _ in $(seq 80); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    return 1
}
# Inside the lock's cover (in the Composite overlay window, where xdotool does not look), once the
# lock runs: the saver's windows.
probe="$(dirname "$0")/../shell/x_probe.py"
lock_window() { python3 "$probe" find "$1" 2>/dev/null; }
wait_lock_window() { wait_found lock_window "$@"; }
wait_lock_gone() { wait_none lock_window "$1"; }
value() { sed -n "s/^$1=//p" "$ini"; }
keys() { sed -n 's/=.*//p' "$ini" | tr '\n' ' '; }
open_dialog() {
    "$klvr" "${1:-/c}" >"$work/klvr.log" 2>&1 &
    dialog_pid=$! pids+=($!)
    dialog=$(wait_window "Kelvaroon 3D") || { fail "the dialog did not open"; return 1; }
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    sleep 0.3
}
key() { xdotool key --delay 40 "$@"; sleep 0.15; }

# 1. Opens titled "Kelvaroon 3D", centred; Tab and mnemonics follow the template; OK writes the keys.
if open_dialog -c; then
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    check "centred horizontally" $((512 - WIDTH / 2)) "$X"
    check "centred vertically" $((384 - HEIGHT / 2)) "$Y"
    key Tab Tab Tab space            # Browse, image path, Random, Roll: Roll off
    key Tab Tab Tab Tab Tab Tab space  # Pitch Yaw Zoom Move Bounce Solid: Solid on
    key alt+j alt+k                  # Ob&ject, Spar&kles off
    key alt+o
    wait_exit "$dialog_pid" || fail "OK did not end the dialog"
    check "fourteen keys in order" "Objects Attitude Movement Stats Size Aspect RandomImage Subfolders ChangeEvery Type Color Attributes FileName UsePW " "$(keys)"
    check "Objects" "0 0" "$(value Objects)"
    check "Attitude" "0 1 1 0" "$(value Attitude)"
    check "Movement" "1 1 1" "$(value Movement)"
    check "settings readable by the owner only" "600" "$(stat -c %a "$ini")"
fi

# 2. The polygon check refuses 19 x 10 with "Too Many Polys!" and still writes the other keys.
printf '[ScreenSaver.Kelvaroon]\nType=2\nStats=10 10\nObjects=1 1\n' >"$ini"
if open_dialog /C; then
    # From Browse: image path, Random, Roll, Pitch, Yaw, Zoom, Move, Bounce, Solid, Flat, Cube, Rings.
    key Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab ctrl+a
    xdotool type --delay 40 19
    key Tab ctrl+a
    xdotool type --delay 40 10
    key alt+k alt+o
    if wait_window "Too Many Polys!" 30 >/dev/null; then
        echo "ok: the polygon check refused 19 x 10"
        key Return
        wait_gone "Too Many Polys!" || fail "the message stayed"
        [[ -n "$(window "Kelvaroon 3D")" ]] && echo "ok: the dialog stays open" || fail "the dialog closed"
        check "Stats kept as read" "10 10" "$(value Stats)"
        check "the other keys written" "1 0" "$(value Objects)"
        check "Type written" "2" "$(value Type)"
        key alt+c
        wait_exit "$dialog_pid" || fail "Cancel did not end the dialog"
    else
        fail "no \"Too Many Polys!\" message"
        kill "$dialog_pid" 2>/dev/null
    fi
fi

# 3. A password set through the dialogs is asked for by the running saver.
if open_dialog; then
    key alt+p
    if wait_window "Set Password" 30 >/dev/null; then
        xdotool type --delay 40 moon
        key Tab
        xdotool type --delay 40 moon
        key Return
        wait_gone "Set Password" || fail "the new password was refused"
        key alt+o
        wait_exit "$dialog_pid" || fail "OK did not end the dialog"
        check "UsePW" "1" "$(value UsePW)"
        [[ "$(value Sight)" == \$whole\$argon2id\$* ]] && echo "ok: Sight holds an Argon2id hash of the whole password" || fail "Sight: $(value Sight)"
    else
        fail "checking password protection did not ask for a password"
        kill "$dialog_pid" 2>/dev/null
    fi
    xdotool mousemove 500 400
    "$klvr" >"$work/saver.log" 2>&1 &
    saver_pid=$! pids+=($!)
    # Moved over once its window shows (the sanitised build on a loaded machine starts slowly), and a
    # moment later, once it holds the pointer.
    wait_lock_window klvr-lock >/dev/null || fail "the saver's window did not show"
    sleep 0.3
    xdotool mousemove 520 420; sleep 0.1; xdotool mousemove 560 460
    if wait_lock_window "Enter Password" 40 >/dev/null; then
        echo "ok: the saver asks for the password"
        xdotool type --delay 40 sun
        key Return
        if wait_lock_window "Incorrect Password" 40 >/dev/null; then
            echo "ok: a wrong password is denied"
            key Return
            wait_lock_gone "Incorrect Password"
            sleep 1.1  # a wrong password costs a second before the next prompt
            kill -0 "$saver_pid" 2>/dev/null && echo "ok: the saver keeps running" || fail "the saver ended"
        else
            fail "no \"Incorrect Password\" message"
        fi
        xdotool mousemove 300 300; sleep 0.1; xdotool mousemove 200 200
        if wait_lock_window "Enter Password" 40 >/dev/null; then
            xdotool type --delay 40 moon
            key Return
            if wait_exit "$saver_pid"; then echo "ok: the right password ends the saver"
            else fail "the right password did not end the saver"; fi
        else
            fail "the second input asked no password"
        fi
    else
        fail "the saver asked no password"
    fi
fi

finish
