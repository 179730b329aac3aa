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

# Built without HEIC and TIFF (debian/rules): no GPL library (libx265 through libheif, libjbig through
# libtiff) among the packages' dependencies or loaded with the packaged programs and library, and the
# packaged library treats those names as unknown and leaves them out of its filter.
for package in libtylo1 klvr; do
    check "$package: depends on neither libheif nor libtiff" "" \
        "$(dpkg-deb -f "$folder/${package}_${version}_$arch.deb" Depends | tr ',' '\n' | grep -E 'libheif|libtiff')"
done
use_scratch
root="$work/root"
for package in libtylo1 libtylo-dev klvr; do dpkg-deb -x "$folder/${package}_${version}_$arch.deb" "$root"; done
for f in "$root/usr/lib/$multiarch/libtylo.so.1" "$root/usr/bin/klvr" "$root/usr/bin/tylo-dump"; do
    check "${f#"$root"}: loads no GPL library" "" \
        "$(LD_LIBRARY_PATH="$root/usr/lib/$multiarch" ldd "$f" | grep -E 'libx265|libjbig|libheif|libtiff|not found')"
done
corpus=$(realpath "$lists/../../fuzz/corpus")
cat >"$work/left_out.c" <<'PROGRAM'
#include <stdio.h>
#include <tylo.h>
/* The filter of form 2, then one result code per file named on the command line. */
int main(int argc, char** argv) {
    char filter[TYLO_FILTER_ALL_BUFFER_SIZE];
    TYLO_INITIALIZE(TYLO_FILTER_FORM_ALL);
    printf("%s\n", GETIMAGEFILTER(filter, 0, 0));
    for (int i = 1; i < argc; ++i) {
        IMAGEREQUEST request = {argv[i], 1};
        IMAGERESULT result;
        printf("%d\n", LOADIMAGE(&request, &result));
        TyloFreePixels(result.hPixels);
        TyloFreePalette(result.hPalette);
    }
    return 0;
}
PROGRAM
cp "$corpus/heic/lossy-17x9.heic" "$work/photo.heic"
cp "$corpus/heic/lossy-17x9.heic" "$work/photo.HIF"
cp "$corpus/tif/rgb-9x5.tif" "$work/photo.tif"
cp "$corpus/avif/lossy-17x9.avif" "$work/photo.avif"
if cc -I"$root/usr/include" "$work/left_out.c" -L"$root/usr/lib/$multiarch" -ltylo -o "$work/left_out"; then
    out=$(LD_LIBRARY_PATH="$root/usr/lib/$multiarch" "$work/left_out" "$work/photo.heic" "$work/photo.HIF" \
        "$work/photo.tif" "$work/photo.avif")
    check "the packaged library: .heic, .HIF and .tif unknown (99), AVIF read" "99 99 99 0" "$(sed -n '2,$p' <<<"$out" | tr '\n' ' ' | sed 's/ $//')"
    check "the packaged library's filter: no HEIF, no TIFF" "" "$(head -1 <<<"$out" | grep -oiE 'heic|heif|hif|tiff?')"
    check "the packaged library's filter: AVIF" "yes" "$(head -1 <<<"$out" | grep -q '\*\.avif' && echo yes)"
else
    fail "a program against the packaged header and library does not build"
fi
finish
