#!/usr/bin/env bash
# klvr-render as a user calls it: exit statuses, the surface file, the load result left in the settings.
set -u
source "$(dirname "$0")/../support/checks.sh"
render="$1"
use_scratch
expect_status() {  # expected, description, command...
  local expected=$1 what=$2; shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [[ $got -eq $expected ]] || fail "$what: status $got, expected $expected ($(cat "$work/err"))"
}
message() { sed -n 's/^Message=//p' "$1"; }
settings() {  # folder, lines...
  local folder=$1; shift
  mkdir -p "$folder"
  { echo "[ScreenSaver.Kelvaroon]"; printf '%s\n' "$@"; } >"$folder/KLVR.INI"
}

# Bad arguments: 2, with the usage on stderr.
expect_status 2 "no arguments" "$render"
grep -q "usage: klvr-render" "$work/err" || fail "no usage text on stderr"
expect_status 2 "camera with a missing value" "$render" --ini "$work/x.ini" --camera 0 0 485 0 0 0
expect_status 2 "camera with a word for a number" "$render" --ini "$work/x.ini" --camera 0 0 far 0 0 0 0
expect_status 2 "unknown option" "$render" --ini "$work/x.ini" --frames 3
grep -q "8192" "$work/err" && grep -q "10000000" "$work/err" || fail "the usage does not state the size limits"
# Numbers that do not fit and empty fields: refused at once with the usage (the timeout catches a
# run that would go on for ever).
while IFS='|' read -r what args; do
  eval "set -- $args"
  expect_status 2 "$what" timeout 20 "$render" --ini "$work/x.ini" "$@"
  grep -q "usage: klvr-render" "$work/err" || fail "$what: no usage text"
done <<'CASES'
steps overflowing a long|--steps 99999999999999999999999
steps above the limit|--steps 10000001
negative steps|--steps -1
steps with a blank|--steps ' 5'
empty steps|--steps ''
screen side overflowing|--steps 1 --screen 99999999999999999999x4
screen side above the limit|--steps 1 --screen 8193x4
screen with junk after it|--steps 1 --screen 64x48y
empty camera mode|--camera 0 0 485 0 0 0 ''
empty camera number|--camera 0 '' 485 0 0 0 0
camera number overflowing a float|--camera 0 0 1e99 0 0 0 0
camera mode overflowing|--camera 0 0 485 0 0 0 99999999999999999999
empty settings file name|--surface x.pgm --ini ''
empty output name|--png ''
CASES

# A settings file that is no regular file, or lies in a missing folder: refused at once, untouched.
mkfifo "$work/fifo.ini"
mkdir "$work/folder.ini"
for ini in "$work/fifo.ini" "$work/folder.ini" /dev/null "$work/missing-folder/KLVR.INI"; do
  expect_status 2 "settings file $ini" timeout 20 "$render" --ini "$ini"
  grep -q "$ini" "$work/err" || fail "the message does not name $ini: $(cat "$work/err")"
done
[[ -p "$work/fifo.ini" && -d "$work/folder.ini" && -c /dev/null && ! -e "$work/missing-folder" ]] ||
  fail "a refused settings file was changed or a folder was made"

# A solid cube of Size 8: a 192 x 192 surface of palette indices, and the load's text in the settings.
settings "$work/solid" "Movement=1 1 1" "Size=8"
expect_status 0 "solid cube" "$render" --ini "$work/solid/KLVR.INI" --surface "$work/solid.pgm" --png "$work/solid.png"
cmp -s <(head -c 15 "$work/solid.pgm") <(printf 'P5\n192 192\n255\n') || fail "PGM header"
[[ $(stat -c %s "$work/solid.pgm") -eq $((15 + 192 * 192)) ]] || fail "PGM size"
[[ "$(message "$work/solid/KLVR.INI")" == "Successful Load!" ]] || fail "solid cube message: $(message "$work/solid/KLVR.INI")"
[[ "$(head -c 8 "$work/solid.png" | od -An -tx1 | tr -d ' ')" == "89504e470d0a1a0a" ]] || fail "PNG signature"
# The cube's front face (colour 35) fills the middle; the corners are background.
center=$(od -An -tu1 -j $((15 + 96 * 192 + 96)) -N1 "$work/solid.pgm" | tr -d ' ')
corner=$(od -An -tu1 -j 15 -N1 "$work/solid.pgm" | tr -d ' ')
[[ "$center" == 35 && "$corner" == 0 ]] || fail "solid cube pixels: centre $center corner $corner"

# A photo that is not there: no frame, status 1, and the settings say why.
settings "$work/missing" "FileName=NOWHERE.BMP"
expect_status 1 "missing photo" "$render" --ini "$work/missing/KLVR.INI"
[[ "$(message "$work/missing/KLVR.INI")" == "File not found!" ]] || fail "missing photo message"

# Too many polygons: status 1 and their own text.
settings "$work/polys" "Type=2" "Stats=14 14"
expect_status 1 "too many polygons" "$render" --ini "$work/polys/KLVR.INI"
[[ "$(message "$work/polys/KLVR.INI")" == "Too many polys specified! Rings X Sides must be under 180." ]] ||
  fail "too many polygons message"

# The default photo for a new user, and a stored upper-case path to a lower-case file.
mkdir -p "$work/fresh"
expect_status 0 "default photo" "$render" --ini "$work/fresh/KLVR.INI"
[[ -f "$work/fresh/FACE.BMP" ]] || fail "default photo not copied into the settings folder"
mkdir -p "$work/pics/holiday"
cp "$work/fresh/FACE.BMP" "$work/pics/holiday/face.bmp"
upper=$(echo "$work/pics/holiday/face.bmp" | tr 'a-z' 'A-Z')
if [[ ${#upper} -le 63 ]]; then
  settings "$work/upper" "FileName=$upper"
  expect_status 0 "upper-case stored path" "$render" --ini "$work/upper/KLVR.INI"
  [[ "$(message "$work/upper/KLVR.INI")" == "Successful Load!" ]] || fail "upper-case path message"
fi

# The saver itself for 13 idle passes on a small virtual screen.
settings "$work/steps" "Size=0"
expect_status 0 "steps" "$render" --ini "$work/steps/KLVR.INI" --steps 13 --screen 320x240 --png "$work/steps.png" \
  --surface "$work/steps.pgm"
cmp -s <(head -c 13 "$work/steps.pgm") <(printf 'P5\n48 48\n255\n') || fail "steps PGM header"
expect_status 2 "screen without steps" "$render" --ini "$work/steps/KLVR.INI" --screen 320x240

# A write that fails names the file and why.
for output in --png --surface; do
  expect_status 3 "$output to a full disk" "$render" --ini "$work/solid/KLVR.INI" "$output" /dev/full
  grep -q "cannot write /dev/full: No space left on device" "$work/err" || fail "$output: $(cat "$work/err")"
  ! grep -qi "libpng" "$work/err" || fail "$output: libpng's own text shown"
  expect_status 3 "$output to a steps run on a full disk" "$render" --ini "$work/steps/KLVR.INI" --steps 1 \
    "$output" /dev/full
  grep -q "cannot write /dev/full" "$work/err" || fail "$output steps: $(cat "$work/err")"
done
expect_status 3 "png into a missing folder" "$render" --ini "$work/solid/KLVR.INI" --png "$work/nowhere/a.png"
grep -q "cannot write $work/nowhere/a.png: No such file or directory" "$work/err" || fail "png: $(cat "$work/err")"

finish
