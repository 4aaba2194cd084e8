#!/usr/bin/env bash
# Checks what a sysop gets: the staged install, the manual page and the Debian package.
# Usage: package_test.sh <build dir> <manual page> <cmake> <cpack>
# Exit status 77 means skipped.
set -euo pipefail

build=$1
page=$2
cmake=$3
cpack=$4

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
  (cd "$run" && "$program" files.bbs files.dir < /dev/null > screen.txt) || status=$?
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
[ -f "$stage/usr/share/man/man1/dirxlate.1" ] || fail "no usr/share/man/man1/dirxlate.1 in the staging folder"
cmp -s "$page" "$stage/usr/share/man/man1/dirxlate.1" || fail "the installed manual page differs from $page"
check_example "$stage/usr/bin/dirxlate"

# The manual page renders without a warning.
groff -ww -man -Tutf8 "$page" > "$work/page.txt" 2> "$work/groff.err" || fail "groff failed on $page"
[ ! -s "$work/groff.err" ] || { cat "$work/groff.err"; fail "groff warns about $page"; }
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$stage/usr/share/man/man1/dirxlate.1" > "$work/man.txt" 2> "$work/man.err" ||
    { cat "$work/man.err"; fail "man -l failed"; }
  grep -q 'dirxlate - translate a PCBoard FILES.BBS listing' "$work/man.txt" ||
    { head -20 "$work/man.txt"; fail "man -l shows no NAME line"; }
else
  echo "note: man is missing (Debian package man-db); man -l not tried"
fi

# The Debian package.
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
debs=("$work"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { cat "$work/cpack.log"; fail "cpack made no single .deb"; }
deb=${debs[0]}
dpkg-deb -c "$deb" > "$work/contents.txt"
grep -Eq '^-rwxr-xr-x .* \./usr/bin/dirxlate$' "$work/contents.txt" ||
  { cat "$work/contents.txt"; fail "the package holds no executable /usr/bin/dirxlate"; }
grep -Eq '^-rw-r--r-- .* \./usr/share/man/man1/dirxlate\.1(\.gz)?$' "$work/contents.txt" ||
  { cat "$work/contents.txt"; fail "the package holds no /usr/share/man/man1/dirxlate.1"; }
for field in Package:dirxlate Section:utils; do
  value=$(dpkg-deb -f "$deb" "${field%%:*}")
  [ "$value" = "${field#*:}" ] || fail "the package's ${field%%:*} is '$value', not '${field#*:}'"
done
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "the package's Depends ($depends) lacks libc6"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package has no Maintainer"

# The packaged (stripped) program works as well.
dpkg-deb -x "$deb" "$work/unpacked"
check_example "$work/unpacked/usr/bin/dirxlate"

# As root, dpkg installs it into an isolated root whose status database holds this
# machine's entries for the packages it depends on, so Depends is checked for real.
if [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null && command -v dpkg-query >/dev/null; then
  root=$work/root
  mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
  names=$(tr ',' '\n' <<< "$depends" | sed -e 's/^ *//' -e 's/[ (|:].*//')
  # shellcheck disable=SC2086
  dpkg-query -s $names > "$root/var/lib/dpkg/status" 2> "$work/query.err" ||
    { cat "$work/query.err"; fail "a dependency of the package is not installed here: $depends"; }
  dpkg --root="$root" --log=/dev/null -i "$deb" > "$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log"; fail "dpkg -i into an isolated root failed"; }
  [ -x "$root/usr/bin/dirxlate" ] && [ -f "$root/usr/share/man/man1/dirxlate.1" ] ||
    fail "dpkg -i did not put the program and its manual page in place"
fi

echo "package checks passed: $(basename "$deb")"
