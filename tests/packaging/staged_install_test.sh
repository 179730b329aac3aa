#!/usr/bin/env bash
# A staged install (DESTDIR) checked as a distribution checks it: the files where the layout says, a
# versioned soname and its dev symlink, the platform library private, every search path relative to
# the binary, nothing of the source or build tree in any installed file, the programs and their data
# working from the staged tree alone, and the header and pkg-config file used by a small C program.
# usage: staged_install_test.sh SOURCE_DIR BUILD_DIR PREFIX BINDIR LIBDIR INCLUDEDIR DATADIR MANDIR
set -uo pipefail
source "$(dirname "$0")/../support/checks.sh"
source_dir=$(realpath "$1") build_dir=$(realpath "$2") prefix=$3
bindir=$4 libdir=$5 includedir=$6 datadir=$7 mandir=$8
for tool in readelf strings nm cc pkg-config; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done

use_scratch
# A folder of the layout inside the stage; absolute folders stay absolute under the prefix's root.
at() { [[ "$1" == /* ]] && echo "$stage$1" || echo "$stage$prefix/$1"; }

stage="$work/stage"
DESTDIR="$stage" cmake --install "$build_dir" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; exit 1; }
bin=$(at "$bindir") lib=$(at "$libdir") inc=$(at "$includedir") data=$(at "$datadir")

# 1. Where the files go.
for f in "$bin/klvr" "$bin/klvr-render" "$bin/tylo-dump" "$lib/libtylo.so.1.01" \
         "$lib/klvr/klvr-lock" "$lib/klvr/klvr-prompt" \
         "$inc/tylo.h" "$lib/pkgconfig/tylo.pc" "$data/klvr/FACE.BMP" "$data/klvr/KLVR.HLP"; do
    [[ -f "$f" && ! -L "$f" ]] && echo "ok: ${f#"$stage"}" || fail "missing: ${f#"$stage"}"
done
check "libtylo.so.1 names the library" "libtylo.so.1.01" "$(readlink "$lib/libtylo.so.1")"
check "the dev symlink libtylo.so" "libtylo.so.1" "$(readlink "$lib/libtylo.so")"
check "no platform library: each program and libtylo hold their own hidden copy" "" \
    "$(find "$stage" -name '*klvr_platform*')"
check "no static library, no build-only program installed" "" \
    "$(find "$stage" -name '*.a' -o -name make-photo -o -name '*_test')"

# 2. ELF files: the soname, and search paths that are relative to the binary and lead to the stage.
check "soname" "libtylo.so.1" "$(readelf -d "$lib/libtylo.so.1.01" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
elves=()
while IFS= read -r f; do
    head -c 4 "$f" | grep -q $'\x7fELF' && elves+=("$f")
done < <(find "$stage" -type f)
check "ELF files installed" 6 "${#elves[@]}"
for f in "${elves[@]}"; do
    name=${f#"$stage"}
    runpath=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    IFS=: read -ra entries <<<"$runpath"
    for e in "${entries[@]}"; do
        [[ "$e" == '$ORIGIN'* ]] || fail "$name: search path entry [$e] is not relative to the binary"
    done
    missing=$(env -u LD_LIBRARY_PATH ldd "$f" 2>&1 | grep 'not found')
    check "$name: every library found" "" "$missing"
    outside=$(env -u LD_LIBRARY_PATH ldd "$f" 2>&1 | grep -E 'libtylo|libklvr' | grep -v -- "=> $stage")
    check "$name: our libraries taken from the staged tree" "" "$outside"
done

# No installed ELF file offers a generic name: libtylo exports its interface alone, and no program
# exports a function or variable of the platform (GlobalAlloc, CreatePalette ...).
check "libtylo exports its interface alone" "" "$(nm -D --defined-only "$lib/libtylo.so.1.01" | awk '{print $NF}' |
    sed 's/@.*//' | grep -vxE 'LOADIMAGE|WEP|GETIMAGEFILTER|TYLOGETVERSION|TYLO_INITIALIZE|Tylo[A-Za-z]+|TYLO_1\.0')"
platform_names=$(nm --defined-only "$build_dir/lib/libklvr_platform.a" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ {print $3}' | sort -u)
[[ -n "$platform_names" ]] || fail "no names read from the platform library"
for f in "${elves[@]}"; do
    exported=$(nm -D --defined-only "$f" | awk '{print $NF}' | sed 's/@.*//' | sort -u)
    check "${f#"$stage"}: exports no name of the platform" "" "$(comm -12 <(echo "$platform_names") <(echo "$exported"))"
done

# 3. Nothing of the source or build tree in any installed file, debug information included.
leaks=$(grep -rlF -e "$source_dir" -e "$build_dir" "$stage" 2>/dev/null)
check "no source or build path in an installed file" "" "${leaks//$stage/}"
for f in "${elves[@]}"; do
    if strings -a "$f" | grep -qF -e "$source_dir" -e "$build_dir"; then fail "${f#"$stage"}: names the build"; fi
done

# 4. The programs run from the staged tree and find its data there, not in the build tree.
check "klvr --version" "klvr 2.03 (libtylo 1.01)" "$(env -u DISPLAY "$bin/klvr" --version | head -1)"
mkdir -p "$work/settings"
: >"$work/settings/KLVR.INI"
"$bin/klvr-render" --ini "$work/settings/KLVR.INI" --surface "$work/frame.pgm" >/dev/null 2>&1
check "klvr-render draws with the staged default photo" "0 yes" "$? $([[ -f "$work/settings/FACE.BMP" ]] && echo yes)"
cmp -s "$work/settings/FACE.BMP" "$data/klvr/FACE.BMP" || fail "the default photo is not the staged one"
rm -f "$work/settings/FACE.BMP" "$data/klvr/FACE.BMP"
"$bin/klvr-render" --ini "$work/settings/KLVR.INI" >/dev/null 2>&1
check "without its staged data it does not fall back on the build tree" "1 no" \
    "$? $([[ -f "$work/settings/FACE.BMP" ]] && echo yes || echo no)"
cp "$source_dir/data/FACE.BMP" "$data/klvr/FACE.BMP"

# 5. The header and the pkg-config file, used as a program outside this project uses them.
cat >"$work/use_tylo.c" <<'CODE'
#include <stdio.h>
#include <tylo.h>

int main(int argc, char** argv) {
    char version[TYLO_VERSION_BUFFER_SIZE];
    IMAGEREQUEST request = {argc > 1 ? argv[1] : "", 1};
    IMAGERESULT result;
    TYLO_INITIALIZE(1);
    const int code = LOADIMAGE(&request, &result);
    printf("%s %d %d %d\n", TYLOGETVERSION(version), code, result.nWidth, result.nHeight);
    return code;
}
CODE
export PKG_CONFIG_PATH="$lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$stage"
check "pkg-config version" "1.01" "$(pkg-config --modversion tylo)"
# shellcheck disable=SC2046
if cc -std=c99 -Wall -Werror -o "$work/use_tylo" "$work/use_tylo.c" $(pkg-config --cflags --libs tylo) 2>"$work/cc.log"; then
    expected=$("$bin/tylo-dump" "$data/klvr/FACE.BMP" "$work/face.bmp" | cut -d' ' -f1,4,5)
    check "a C program loads the default photo through the installed header and library" \
        "1.01 $expected" "$(LD_LIBRARY_PATH="$lib" "$work/use_tylo" "$data/klvr/FACE.BMP")"
else
    fail "a C program against the installed header and pkg-config file: $(cat "$work/cc.log")"
fi

# 5b. The README's example, built as the README says, loads every format in a loop and leaves nothing
# allocated: valgrind must find no leak and no error.
sed -n '/^<!-- example.c -->$/,/^<!-- \/example.c -->$/p' "$source_dir/README.md" | sed '1,2d;$d' | sed '$d' >"$work/example.c"
grep -q 'int main' "$work/example.c" || fail "no example program in README.md"
# shellcheck disable=SC2046
if cc -o "$work/example" "$work/example.c" $(pkg-config --cflags --libs tylo) 2>"$work/cc.log"; then
    images=("$data/klvr/FACE.BMP")
    if command -v convert >/dev/null; then
        for kind in jpg png pcx; do
            convert "$data/klvr/FACE.BMP" "$work/face.$kind" && images+=("$work/face.$kind")
        done
    fi
    check "the example reads BMP, JPEG, PNG and PCX" 4 "${#images[@]}"
    loop=()
    for _ in 1 2 3 4 5; do loop+=("${images[@]}"); done
    if command -v valgrind >/dev/null; then
        LD_LIBRARY_PATH="$lib" valgrind -q --leak-check=full --show-leak-kinds=definite,indirect,possible \
            --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=70 \
            "$work/example" "${loop[@]}" >"$work/example.out" 2>"$work/valgrind.log"
        check "the example under valgrind: every load read, nothing lost" "0 " "$? $(cat "$work/valgrind.log")"
    else
        LD_LIBRARY_PATH="$lib" "$work/example" "${loop[@]}" >"$work/example.out"
        check "the example: every load read (no valgrind: leaks not checked)" 0 "$?"
    fi
    check "the example printed one line a load" "${#loop[@]}" "$(grep -c ' x .* bytes, top left #' "$work/example.out")"
else
    fail "the README's example does not build: $(cat "$work/cc.log")"
fi

# 6. Manual pages, desktop entries and icons, through the tools distributions check them with.
man1=$(at "$mandir")/man1
for page in klvr klvr-render tylo-dump; do
    f="$man1/$page.1.gz"
    [[ -f "$f" ]] || { fail "missing manual page ${f#"$stage"}"; continue; }
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS"; do
        zcat "$f" | grep -q "^\.SH \"\?$section" || fail "$page.1: no $section section"
    done
    if command -v groff >/dev/null; then
        check "$page.1 formats without warnings (groff -ww)" "" "$(zcat "$f" | groff -ww -man -Tutf8 -z 2>&1)"
    fi
    if command -v man >/dev/null; then
        check "$page.1 formats without warnings (man --warnings)" "" \
            "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$f" 2>&1 >/dev/null)"
    fi
done
# The library's pages: tylo(3), and one page for every function the installed header declares.
man3=$(at "$mandir")/man3
functions=$(sed -n 's/^TYLO_API [^(]*[ *]\([A-Za-z_]*\)(.*/\1/p' "$inc/tylo.h")
check "the header declares the five entry points and the handle interface" 10 "$(wc -w <<<"$functions")"
for page in tylo $functions; do
    f="$man3/$page.3.gz"
    [[ -f "$f" ]] || { fail "missing manual page ${f#"$stage"}"; continue; }
    zcat "$f" | grep -q "^\.SH NAME" || fail "$page.3: no NAME section"
    zcat "$f" | sed -n '/^\.SH NAME/{n;p}' | grep -qw "$page" || [[ $page == tylo ]] || fail "$page.3: NAME does not name $page"
    check "$page.3 formats without warnings (man --warnings)" "" \
        "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$f" 2>&1 >/dev/null)"
done
zcat "$man1/klvr.1.gz" | grep -qF "$prefix/share/klvr/FACE.BMP" || [[ "$datadir" == /* ]] ||
    fail "klvr.1 does not name the installed default photo"
desktop="$data/applications/screensavers/klvr.desktop" daemon="$data/xscreensaver/config/klvr.xml"
for f in "$desktop" "$daemon"; do [[ -f "$f" ]] || fail "missing: ${f#"$stage"}"; done
if command -v desktop-file-validate >/dev/null; then
    check "the desktop entry validates" "0" "$(desktop-file-validate "$desktop" | grep -v ': hint: ' ; echo "${PIPESTATUS[0]}")"
fi
if command -v xmllint >/dev/null; then
    xmllint --noout "$daemon" && echo "ok: the daemon entry is well-formed" || fail "the daemon entry is not well-formed"
fi
check "desktop entry: name, icon, command" "Kelvaroon 3D|klvr|klvr -root" \
    "$(sed -n 's/^Name=//p' "$desktop")|$(sed -n 's/^Icon=//p' "$desktop")|$(sed -n 's/^Exec=//p' "$desktop")"
check "the module's own identity is nothing users read" "" "$(grep -l SCRNSAVE "$desktop" "$daemon")"
check "the daemon entry's description ends with its authors" "Written by" \
    "$(sed -n '/<_description>/,/<\/_description>/p' "$daemon" | grep -v '_description' | grep . | tail -1 | cut -c1-10)"
for size in 16 32 48 64 128 256; do
    icon="$data/icons/hicolor/${size}x$size/apps/klvr.png"
    if command -v file >/dev/null; then
        check "icon ${size}x$size" "PNG image data, $size x $size" "$(file -b "$icon" 2>&1 | cut -d, -f1-2)"
    else
        [[ -f "$icon" ]] || fail "missing icon ${size}x$size"
    fi
done

finish
