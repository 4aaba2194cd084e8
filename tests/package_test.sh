#!/usr/bin/env bash
# Checks what a sysop gets: the staged install, the manual page and the Debian package.
# Usage: package_test.sh <build dir> <source dir> <cmake> <cpack> <architecture> [emulator...]
# The architecture is Debian's name of the machine the build is for; the emulator,
# when given, runs the programs of a build for another machine. Exit status 77
# means skipped.
set -euo pipefail

build=$1
source=$2
cmake=$3
cpack=$4
arch=$5
shift 5
emulator=("$@")
page=$source/man/dirxlate.1

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v groff >/dev/null || skip "groff is missing (Debian package groff-base)"
command -v dpkg-deb >/dev/null || skip "dpkg-deb is missing (Debian package dpkg)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The manual page's example listing and its translation, between the marker comments,
# with the roff escapes undone.
example() {
  sed -n "/^\\.\\\\\" example $1\$/,/^\\.\\\\\" end of example $1\$/p" "$page" |
    grep -v '^\.' | sed -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\e/\\/g'
}
example input | sed 's/$/\r/' > "$work/example.bbs"
example output | sed 's/$/\r/' > "$work/example.dir"
[ "$(wc -l < "$work/example.bbs")" -ge 3 ] || fail "no example input found in $page"
[ "$(wc -l < "$work/example.dir")" -ge 2 ] || fail "no example output found in $page"

# Runs a program from a folder of its own on the example listing, typed in lower
# case, and compares the result with the manual page.
check_example() {
  local program=$1 run
  run=$(mktemp -d "$work/run.XXXX")
  cp "$work/example.bbs" "$run/files.bbs"
  local status=0
  (cd "$run" && "${emulator[@]}" "$program" files.bbs files.dir < /dev/null > screen.txt) || status=$?
  [ "$status" -eq 0 ] || { cat "$run/screen.txt"; fail "$program ended with status $status"; }
  grep -qx 'Done.' "$run/screen.txt" || { cat "$run/screen.txt"; fail "$program did not finish"; }
  cmp -s "$run/files.dir" "$work/example.dir" ||
    { diff <(tr -d '\r' < "$work/example.dir") <(tr -d '\r' < "$run/files.dir") || true
      fail "$program does not translate the manual page's example as the page shows"; }
}

# Installing into a staging folder.
stage=$work/stage
DESTDIR=$stage "$cmake" --install "$build" --prefix /usr > "$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
[ -x "$stage/usr/bin/dirxlate" ] || fail "no executable usr/bin/dirxlate in the staging folder"
# gzip -9n: the same page gives the same bytes (no name, no time stamp inside).
for pair in man/dirxlate.1:usr/share/man/man1/dirxlate.1.gz \
            packaging/changelog:usr/share/doc/dirxlate/changelog.gz; do
  installed=$stage/${pair#*:}
  [ -f "$installed" ] || fail "no ${pair#*:} in the staging folder"
  gzip -9nc "$source/${pair%%:*}" | cmp -s - "$installed" ||
    fail "the installed ${pair#*:} is not ${pair%%:*} compressed with gzip -9n"
done
# The copyright file holds the holder and the license text of LICENSE.
copyright=$stage/usr/share/doc/dirxlate/copyright
[ -f "$copyright" ] || fail "no usr/share/doc/dirxlate/copyright in the staging folder"
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qxF "Copyright: $holder" "$copyright" || { cat "$copyright"; fail "the copyright file does not name '$holder'"; }
diff <(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE") \
     <(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed -e 's/^ //' -e 's/^\.$//') ||
  fail "the license text in the copyright file differs from LICENSE"
check_example "$stage/usr/bin/dirxlate"

# cmake --install --strip leaves no symbol table in the program.
DESTDIR=$work/stripped "$cmake" --install "$build" --prefix /usr --strip > "$work/strip.log" ||
  { cat "$work/strip.log"; fail "cmake --install --strip failed"; }
readelf -S "$work/stripped/usr/bin/dirxlate" > "$work/sections.txt" || fail "readelf failed on the stripped program"
! grep -q '\.symtab' "$work/sections.txt" || fail "cmake --install --strip left the symbol table in usr/bin/dirxlate"

# The manual page renders without a warning.
groff -ww -man -Tutf8 "$page" > "$work/page.txt" 2> "$work/groff.err" || fail "groff failed on $page"
[ ! -s "$work/groff.err" ] || { cat "$work/groff.err"; fail "groff warns about $page"; }
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$stage/usr/share/man/man1/dirxlate.1.gz" > "$work/man.txt" 2> "$work/man.err" ||
    { cat "$work/man.err"; fail "man -l failed"; }
  grep -q 'dirxlate - translate a PCBoard FILES.BBS listing' "$work/man.txt" ||
    { head -20 "$work/man.txt"; fail "man -l shows no NAME line"; }
else
  echo "note: man is missing (Debian package man-db); man -l not tried"
fi

# The Debian package, made with a umask that lets the group write: what is staged
# must not take its permissions from the umask of the one who packages. It is made
# from an install of the build as it is: CPack's own install would build the project
# first, under the feet of the other tests that run the program meanwhile.
(umask 0002 && DESTDIR=$work/packaged "$cmake" --install "$build" --prefix /usr --strip &&
  "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" \
    -D CPACK_INSTALL_CMAKE_PROJECTS= -D "CPACK_INSTALLED_DIRECTORIES=$work/packaged;.") > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
debs=("$work"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { cat "$work/cpack.log"; fail "cpack made no single .deb"; }
deb=${debs[0]}
dpkg-deb -c "$deb" > "$work/contents.txt"
grep -Eq '^-rwxr-xr-x .* \./usr/bin/dirxlate$' "$work/contents.txt" ||
  { cat "$work/contents.txt"; fail "the package holds no executable /usr/bin/dirxlate"; }
grep -Eq '^-rw-r--r-- .* \./usr/share/man/man1/dirxlate\.1\.gz$' "$work/contents.txt" ||
  { cat "$work/contents.txt"; fail "the package holds no /usr/share/man/man1/dirxlate.1.gz"; }
# Every entry belongs to root; folders are rwxr-xr-x, files other than the program rw-r--r--.
awk '$2 != "root/root" || ($1 ~ /^d/ && $1 != "drwxr-xr-x") ||
     ($1 ~ /^-/ && $6 != "./usr/bin/dirxlate" && $1 != "-rw-r--r--")' "$work/contents.txt" > "$work/bad-modes.txt"
[ ! -s "$work/bad-modes.txt" ] || { cat "$work/bad-modes.txt"; fail "the package holds entries with the wrong owner or mode"; }
for field in Package:dirxlate Section:utils "Architecture:$arch"; do
  value=$(dpkg-deb -f "$deb" "${field%%:*}")
  [ "$value" = "${field#*:}" ] || fail "the package's ${field%%:*} is '$value', not '${field#*:}'"
done
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "the package's Depends ($depends) lacks libc6"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package has no Maintainer"

# The packaged (stripped) program works as well.
dpkg-deb -x "$deb" "$work/unpacked"
check_example "$work/unpacked/usr/bin/dirxlate"

# The md5sums control file lists every file with its sum.
dpkg-deb -e "$deb" "$work/control"
(cd "$work/unpacked" && md5sum --quiet -c "$work/control/md5sums") || fail "the package's md5sums do not match its files"
[ "$(wc -l < "$work/control/md5sums")" -eq "$(find "$work/unpacked" -type f | wc -l)" ] ||
  { cat "$work/control/md5sums"; fail "the package's md5sums do not list every file"; }

# Installed-Size is in KiB, at least the files' own size, and at most each file
# rounded up to a KiB plus 4 KiB a folder (CPack counts a folder's own size, which
# depends on the file system; dpkg-gencontrol would count 1 KiB).
size=$(dpkg-deb -f "$deb" Installed-Size)
read -r least most < <(find "$work/unpacked" -mindepth 1 -printf '%y %s\n' |
  awk '$1 == "f" { bytes += $2; most += int(($2 + 1023) / 1024); next } { most += 4 }
       END { print int((bytes + 1023) / 1024), most }')
[[ $size =~ ^[0-9]+$ ]] && [ "$size" -ge "$least" ] && [ "$size" -le "$most" ] ||
  fail "the package's Installed-Size is '$size', not between $least and $most KiB"

# The changelog's latest entry is for this version.
if command -v dpkg-parsechangelog >/dev/null; then
  zcat "$work/unpacked/usr/share/doc/dirxlate/changelog.gz" > "$work/changelog"
  logged=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
  version=$(dpkg-deb -f "$deb" Version)
  [ "$logged" = "$version" ] || fail "the changelog's latest entry is for $logged, the package is $version"
else
  echo "note: dpkg-parsechangelog is missing (Debian package dpkg-dev); changelog not checked"
fi

# lintian finds no error and no warning.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" > "$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian finds errors or warnings in the package"; }
else
  echo "note: lintian is missing (Debian package lintian); the package is not linted"
fi

# As root, dpkg installs it into an isolated root whose status database holds this
# machine's entries for the packages it depends on, so Depends is checked for real.
if [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null && command -v dpkg-query >/dev/null; then
  root=$work/root
  mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
  names=$(tr ',' '\n' <<< "$depends" | sed -e 's/^ *//' -e 's/[ (|:].*//')
  # shellcheck disable=SC2086
  dpkg-query -s $names > "$work/status" 2> "$work/query.err" ||
    { cat "$work/query.err"; fail "a dependency of the package is not installed here: $depends"; }
  # A package for another machine: the root takes packages of its architecture, and
  # the dependencies stand in it as this machine's versions built for that one.
  if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    dpkg --root="$root" --add-architecture "$arch"
    sed -i "s/^Architecture: .*/Architecture: $arch/" "$work/status"
  fi
  cp "$work/status" "$root/var/lib/dpkg/status"
  dpkg --root="$root" --log=/dev/null -i "$deb" > "$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log"; fail "dpkg -i into an isolated root failed"; }
  [ -x "$root/usr/bin/dirxlate" ] && [ -f "$root/usr/share/man/man1/dirxlate.1.gz" ] ||
    fail "dpkg -i did not put the program and its manual page in place"
fi

echo "package checks passed: $(basename "$deb")"
