#!/usr/bin/env bash
# The binary packages checked as a reviewer reads them: each holds exactly the files its list names
# (tests/packaging/<package>.files, @MULTIARCH@ for the architecture's library folder), owned by root,
# and no maintainer script of its own; libtylo-dev depends on exactly this libtylo1, and libtylo1 is
# Multi-Arch: same with its symbols file.
# usage: check_packages.sh FOLDER VERSION ARCH MULTIARCH
set -uo pipefail
source "$(dirname "$0")/../support/checks.sh"
folder=$1 version=$2 arch=$3 multiarch=$4
lists=$(dirname "$0")

for package in libtylo1 libtylo-dev klvr; do
    deb="$folder/${package}_${version}_$arch.deb"
    [[ -f "$deb" ]] || { fail "missing $deb"; continue; }
    expected=$(sed "s/@MULTIARCH@/$multiarch/g" "$lists/$package.files")
    got=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's#^\./#/#; s#/$##' | grep -v '^/$' | sort)
    check "$package: its files" "$expected" "$got"
    check "$package: every file owned by root" "" \
        "$(dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '$2 != "root/root"')"
    controls=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's#^\./##' | grep . | sort | tr '\n' ' ')
    case $package in
        libtylo1) want="control md5sums shlibs symbols triggers " ;;
        *) want="control md5sums " ;;
    esac
    check "$package: control files, no maintainer script" "$want" "$controls"
done
lib="$folder/libtylo1_${version}_$arch.deb" dev="$folder/libtylo-dev_${version}_$arch.deb"
check "libtylo1: Multi-Arch" "same" "$(dpkg-deb -f "$lib" Multi-Arch)"
check "libtylo-dev: depends on this libtylo1" "libtylo1 (= $version)" "$(dpkg-deb -f "$dev" Depends)"
check "libtylo1: the shlibs line" "libtylo 1 libtylo1 (>= $version)" "$(dpkg-deb -I "$lib" shlibs)"
check "klvr: depends on libtylo1" "yes" \
    "$(dpkg-deb -f "$folder/klvr_${version}_$arch.deb" Depends | grep -q 'libtylo1 (>= ' && echo yes)"
finish
