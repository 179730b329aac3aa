#!/usr/bin/env bash
# The programs' command lines as a user and a daemon use them: help and version without a display and
# without touching the settings, the no-display message, and --window-id under Xvfb (skipped without
# Xvfb, xwininfo, xdotool or ImageMagick).
# usage: command_line_test.sh KLVR KLVR-RENDER TYLO-DUMP
set -uo pipefail
source "$(dirname "$0")/../support/checks.sh"
klvr="$1" render="$2" dump="$3"

use_scratch

contains() { # description, needle, haystack
    if [[ "$3" == *"$2"* ]]; then echo "ok: $1"; else fail "$1: [$2] not in [$3]"; fi
}
# Runs a program with no display and an unused settings folder; sets out, err, status.
run() {
    env -u DISPLAY -u XSCREENSAVER_WINDOW XDG_CONFIG_HOME="$work/config" "$@" >"$work/out" 2>"$work/err"
    status=$?
    out=$(cat "$work/out") err=$(cat "$work/err")
}
lines() { [[ -z "$1" ]] && echo 0 || printf '%s\n' "$1" | wc -l; }

# 1. Help and version: standard output, status 0, no display needed, the settings folder untouched.
for arg in --help -h; do
    run "$klvr" "$arg"
    check "klvr $arg: status 0" 0 "$status"
    check "klvr $arg: nothing on standard error" "" "$err"
    contains "klvr $arg: usage line" "usage: klvr" "$out"
    for word in "-c" "-root" "--window-id ID" "-window-id" "XSCREENSAVER_WINDOW" "KLVR.INI in $work/config/klvr"; do
        contains "klvr $arg names $word" "$word" "$out"
    done
    [[ -e "$work/config" ]] && fail "klvr $arg created the settings folder"
done
run "$klvr" --version
check "klvr --version: the program, its version, the library's, then the module's own description" \
    "0 klvr 2.03 (libtylo 1.01)|SCRNSAVE :Kelvaroon 3D" "$status ${out//$'\n'/|}"
[[ -e "$work/config" ]] && fail "klvr --version created the settings folder"
for tool in "$render" "$dump"; do
    name=$(basename "$tool")
    run "$tool" --help
    check "$name --help: status 0, quiet on standard error" "0 " "$status $err"
    contains "$name --help: usage on standard output" "usage: $name" "$out"
    contains "$name --help: exit statuses" "Exit status" "$out"
done
run "$dump"
check "tylo-dump without arguments: still a usage error (64), quiet on standard output" "64 " "$status $out"
contains "tylo-dump without arguments: usage on standard error" "usage: tylo-dump" "$err"

# 2. No display: one line that names DISPLAY, status 1; every other command line keeps the mode rule,
# so "--help" beside another word is the saver, which needs the display.
for args in "" "-root" "-c" "/C" "--help -root" "--version x" "--window-id 0x400001"; do
    # shellcheck disable=SC2086
    run "$klvr" $args
    check "klvr $args without DISPLAY: status 1, one line" "1 1" "$status $(lines "$err")"
    contains "klvr $args without DISPLAY: names it" "DISPLAY is not set" "$err"
    check "klvr $args without DISPLAY: nothing on standard output" "" "$out"
done
# A settings file over 1 MiB is not read; the saver cannot tell whether a password was asked for, so
# it does not start (one line, status 1), while the configuration still opens (and needs a display).
mkdir -p "$work/big/klvr"
{ printf '[ScreenSaver.Kelvaroon]\nUsePW=0\n'; head -c 1048576 /dev/zero | tr '\0' ';'; } >"$work/big/klvr/KLVR.INI"
for args in "" "-root" "--window-id 0x400001"; do
    # shellcheck disable=SC2086
    env -u XSCREENSAVER_WINDOW XDG_CONFIG_HOME="$work/big" DISPLAY=":65001" "$klvr" $args >"$work/out" 2>"$work/err"
    status=$? err=$(cat "$work/err")
    check "klvr $args with a settings file over 1 MiB: status 1, one line" "1 1" "$status $(lines "$err")"
    contains "klvr $args with a settings file over 1 MiB: says so" "$work/big/klvr/KLVR.INI is larger than 1 MiB" "$err"
done
# Nor is what stands in its place and is no regular file: a FIFO, a folder, a link to a device.
for kind in fifo folder device; do
    rm -rf "$work/odd" && mkdir -p "$work/odd/klvr"
    case $kind in
        fifo) mkfifo "$work/odd/klvr/KLVR.INI" ;;
        folder) mkdir "$work/odd/klvr/KLVR.INI" ;;
        device) ln -s /dev/zero "$work/odd/klvr/KLVR.INI" ;;
    esac
    for args in "" "-root"; do
        # shellcheck disable=SC2086
        env -u XSCREENSAVER_WINDOW XDG_CONFIG_HOME="$work/odd" DISPLAY=":65001" timeout 10 "$klvr" $args >"$work/out" 2>"$work/err"
        status=$? err=$(cat "$work/err")
        check "klvr $args with a $kind as the settings file: status 1, one line" "1 1" "$status $(lines "$err")"
        contains "klvr $args with a $kind as the settings file: says so" "$work/odd/klvr/KLVR.INI is not a regular file" "$err"
    done
done
env XDG_CONFIG_HOME="$work/config" DISPLAY=":65001" "$klvr" -root >"$work/out" 2>"$work/err"
status=$? err=$(cat "$work/err")
check "klvr with an unusable DISPLAY: status 1, one line" "1 1" "$status $(lines "$err")"
contains "klvr with an unusable DISPLAY: names it" '":65001" named in DISPLAY' "$err"
[[ -e "$work/config" ]] && fail "a start without a display created the settings folder"

# 3. A window id that is no number: one line naming the switch, status 1.
for args in "--window-id" "--window-id nine" "-window-id 12x" "-root --window-id -5" "--window-id 0"; do
    # shellcheck disable=SC2086
    run "$klvr" $args
    check "klvr $args: status 1, one line" "1 1" "$status $(lines "$err")"
    contains "klvr $args: names the switch" "window-id needs an X window number" "$err"
done

# 3b. A setting out of its range: one line naming the option, status 1, before the display is
# looked for; a good one goes on to the display.
for case in "-size 16|-size needs a whole number from 0 to 15" "--shape=ball|-shape needs one of flat|cube|custom" \
            "-root -rings 19 -sides 10|rings x sides must be 180 at most" "-color|-color needs" \
            "-root -size 3 -no-roll --color=gray|DISPLAY is not set"; do
    # shellcheck disable=SC2086
    run "$klvr" ${case%%|*}
    check "klvr ${case%%|*}: status 1, one line" "1 1" "$status $(lines "$err")"
    contains "klvr ${case%%|*}: says why" "${case#*|}" "$err"
done
for word in "-image PATH" "-shape flat|cube|custom" "-size 0-15" "-roll, -no-roll" "-color red|green"; do
    run "$klvr" --help
    contains "klvr --help lists $word" "$word" "$out"
done

# 4. Under Xvfb: --window-id draws into the named window, decimal or hex, with or without -root, and
# wins over XSCREENSAVER_WINDOW; the saver makes no full-screen window of its own.
for tool in Xvfb xwininfo xdotool convert import display; do
    command -v "$tool" >/dev/null || { echo "no $tool: display part skipped"; tool=""; break; }
done
if [[ -n "$tool" ]]; then
    start_xvfb 640x480 || { echo "Xvfb did not start: display part skipped"; tool=""; }
fi
if [[ -n "$tool" ]]; then
    export XDG_CONFIG_HOME="$work/xconfig"
    mkdir -p "$XDG_CONFIG_HOME/klvr"
    printf '[ScreenSaver.Kelvaroon]\nObjects=1 0\nSize=5\n' >"$XDG_CONFIG_HOME/klvr/KLVR.INI"
    # Two plain white windows (ImageMagick's viewer) to draw into: A at 20,20 and B at 340,240, each 280 x 220.
    convert -size 280x220 xc:white "$work/white.png"
    display -geometry +20+20 -title klvr-test-a "$work/white.png" 2>/dev/null & pids+=($!)
    display -geometry +340+240 -title klvr-test-b "$work/white.png" 2>/dev/null & pids+=($!)
    window_id() { xwininfo -root -children | awk -v n="\"$1\":" '$2 == n { print $1; exit }'; }
    for _ in $(seq 200); do a=$(window_id klvr-test-a); b=$(window_id klvr-test-b); [[ -n "$a" && -n "$b" ]] && break; sleep 0.1; done
    # Share of pixels in a rectangle that are not black (0: all black).
    lit() { import -window root "$work/shot.png" 2>/dev/null
        convert "$work/shot.png" -crop "$1" +repage -fill white +opaque black -colorspace gray -format '%[fx:mean]' info:; }
    # Drawn by the saver: mostly black, with the object (well over a few per cent) in it.
    black() { awk -v v="$1" 'BEGIN { exit !(v < 0.6 && v > 0.03) }'; }
    # A full-screen window of ours would be a 640 x 480 child of the root.
    full_screen() { xwininfo -root -children | grep -c ' 640x480+0+0 ' || true; }
    if [[ -z "$a" || -z "$b" ]]; then
        fail "the test windows did not appear"
    else
        before_a=$(lit 280x220+20+20) before_b=$(lit 280x220+340+240)
        black "$before_a" && fail "window A black before the saver ran ($before_a)"
        a_decimal=$((a))
        for args in "--window-id $a_decimal" "-root --window-id $a" "-window-id $a -root" "XSCREENSAVER_WINDOW=$b --window-id $a"; do
            env_args=()
            [[ "$args" == XSCREENSAVER_WINDOW=* ]] && { env_args=("${args%% *}"); args="${args#* }"; }
            # shellcheck disable=SC2086
            env "${env_args[@]}" "$klvr" $args 2>"$work/err" & saver=$! pids+=($saver)
            now_a=$before_a
            for _ in $(seq 100); do sleep 0.1; now_a=$(lit 280x220+20+20); black "$now_a" && break; done
            label="${env_args[*]:+${env_args[*]} }klvr $args"
            black "$now_a" && echo "ok: $label draws into window A ($now_a lit)" || fail "$label: window A not drawn ($now_a lit)"
            check "$label leaves window B alone" "$before_b" "$(lit 280x220+340+240)"
            check "$label makes no full-screen window" 0 "$(full_screen)"
            kill -0 "$saver" 2>/dev/null && echo "ok: $label keeps running" || fail "$label ended: $(cat "$work/err")"
            kill "$saver" 2>/dev/null; wait "$saver" 2>/dev/null
            # The next run starts from window A as ImageMagick's viewer draws it (white), so that what
            # this run drew cannot pass for the next run's drawing.
            xdotool windowunmap --sync "$a" 2>/dev/null; xdotool windowmap --sync "$a" 2>/dev/null
            for _ in $(seq 50); do [[ "$(lit 280x220+20+20)" == "$before_a" ]] && break; sleep 0.1; done
            check "window A white again after $label" "$before_a" "$(lit 280x220+20+20)"
        done
        # The variable alone still names the window.
        XSCREENSAVER_WINDOW=$b "$klvr" -root 2>"$work/err" & saver=$! pids+=($saver)
        now_b=$before_b
        for _ in $(seq 100); do sleep 0.1; now_b=$(lit 280x220+340+240); black "$now_b" && break; done
        black "$now_b" && echo "ok: XSCREENSAVER_WINDOW alone draws into window B" || fail "XSCREENSAVER_WINDOW: window B not drawn ($now_b lit)"
        kill "$saver" 2>/dev/null; wait "$saver" 2>/dev/null
        # A number that names no window ends the saver with status 1 and makes no window.
        for case in "--window-id 0x3ffffff|--window-id names no window: 0x3ffffff" \
                    "-root -window-id 67108863|-window-id names no window: 0x3ffffff"; do
            args=${case%%|*}
            # shellcheck disable=SC2086
            timeout 10 "$klvr" $args >/dev/null 2>"$work/err"
            check "klvr $args, naming no window: status 1, one line naming the switch and the window" \
                "1 1 klvr: ${case#*|}" "$? $(wc -l <"$work/err") $(cat "$work/err")"
            check "klvr $args: no full-screen window" 0 "$(full_screen)"
        done
        XSCREENSAVER_WINDOW=0x3ffffff timeout 10 "$klvr" -root >/dev/null 2>"$work/err"
        check "XSCREENSAVER_WINDOW naming no window: status 1, one line naming the variable" \
            "1 1 klvr: XSCREENSAVER_WINDOW names no window: 0x3ffffff" "$? $(wc -l <"$work/err") $(cat "$work/err")"
    fi
fi

finish
