#!/usr/bin/env bash
# The packages installed and removed in a Debian root of their own, as a user's apt does it: libtylo1
# with klvr, then libtylo-dev alone, each resolving its dependencies from the root's archive; the
# README's example built there with pkg-config and run under valgrind; then apt purge, which must
# leave no file of the packages and no package in state "rc". Not part of scripts/test (it needs a
# root and the network); made for example with
#   debootstrap --variant=minbase bookworm ROOT http://deb.debian.org/debian
# usage (as root): fresh_root_test.sh ROOT PACKAGE_FOLDER
set -uo pipefail
source "$(dirname "$0")/../support/checks.sh"
root=$(realpath "$1") folder=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/../..")
mountpoint -q "$root/proc" || { mount -t proc proc "$root/proc" && trap 'umount "$root/proc"' EXIT; }  # valgrind reads it
in_root() { chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 /bin/sh -c "$1"; }

rm -rf "$root/tmp/klvr-check"
mkdir -p "$root/tmp/klvr-check"
cp "$folder"/libtylo1_*.deb "$folder"/libtylo-dev_*.deb "$folder"/klvr_*.deb "$root/tmp/klvr-check/"
sed -n '/^<!-- example.c -->$/,/^<!-- \/example.c -->$/p' "$source_dir/README.md" | sed '1,2d;$d' | sed '$d' \
    >"$root/tmp/klvr-check/example.c"
cp "$source_dir/data/FACE.BMP" "$root/tmp/klvr-check/face.bmp"
for kind in jpg png pcx; do convert "$source_dir/data/FACE.BMP" "$root/tmp/klvr-check/face.$kind"; done
in_root "apt-get purge -y -qq klvr libtylo-dev libtylo1 >/dev/null 2>&1; apt-get update -qq"

in_root "cd /tmp/klvr-check && apt-get install -y -qq --no-install-recommends ./libtylo1_*.deb ./klvr_*.deb" \
    >"$root/tmp/klvr-check/install.log" 2>&1
check "apt installs libtylo1 and klvr with their dependencies" 0 "$?"
check "klvr runs in the root" "klvr" "$(in_root 'klvr --version' | head -1 | cut -d' ' -f1)"
in_root "cd /tmp/klvr-check && apt-get install -y -qq --no-install-recommends ./libtylo-dev_*.deb pkgconf gcc libc6-dev valgrind" \
    >>"$root/tmp/klvr-check/install.log" 2>&1
check "apt installs libtylo-dev (and a compiler) on its own" 0 "$?"
in_root 'cd /tmp/klvr-check && cc example.c $(pkg-config --cflags --libs tylo) -o example &&
    valgrind -q --leak-check=full --errors-for-leak-kinds=all --error-exitcode=70 ./example \
        face.bmp face.jpg face.png face.pcx face.bmp face.jpg face.png face.pcx >example.out'
check "the README's example, built with pkg-config, loads every format and leaves nothing" 0 "$?"

files=$(in_root 'dpkg -L libtylo1 libtylo-dev klvr' | sort -u)
in_root 'apt-get purge -y -qq klvr libtylo-dev libtylo1' >>"$root/tmp/klvr-check/install.log" 2>&1
check "apt purge" 0 "$?"
check "no package of ours in state rc (or any other)" "" "$(in_root "dpkg -l | awk '/klvr|tylo/ {print \$1, \$2}'")"
left=()
while IFS= read -r f; do
    [[ -z "$f" ]] && continue
    # A folder stays only when something else is in it.
    if [[ -d "$root$f" && ! -L "$root$f" ]]; then
        [[ -z "$(ls -A "$root$f")" ]] && left+=("$f/")
        continue
    fi
    [[ -e "$root$f" || -L "$root$f" ]] && left+=("$f")
done <<<"$files"
check "no file of ours left" "" "${left[*]}"
finish
