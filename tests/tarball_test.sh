#!/usr/bin/env bash
# Checks the tarball of a static build: the program, linked fully static, the manual
# page, README and LICENSE, and the program run on the example listing with an
# empty environment, as on a machine that has none of this one's libraries.
# Usage: tarball_test.sh <build dir> <source dir> <cpack> [emulator]
set -euo pipefail

build=$1
source=$2
cpack=$3
emulator=("${@:4}")

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cpack" -G TGZ --config "$build/CPackConfig.cmake" -B "$work/pkg" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G TGZ failed"; }
tarballs=("$work"/pkg/*.tar.gz)
[ ${#tarballs[@]} -eq 1 ] && [ -f "${tarballs[0]}" ] || { cat "$work/cpack.log"; fail "cpack made no single tarball"; }
tarball=${tarballs[0]}
top=$(basename "$tarball" .tar.gz)

# Everything under one top folder named as the tarball, in the layout of /usr/local.
tar -tvzf "$tarball" > "$work/contents.txt"
for entry in -rwxr-xr-x:bin/dirxlate -rw-r--r--:share/man/man1/dirxlate.1.gz \
             -rw-r--r--:share/doc/dirxlate/README.md -rw-r--r--:share/doc/dirxlate/LICENSE; do
  grep -Eq "^${entry%%:*} .* $top/${entry#*:}\$" "$work/contents.txt" ||
    { cat "$work/contents.txt"; fail "the tarball holds no $top/${entry#*:} with mode ${entry%%:*}"; }
done
awk -v top="$top" '$6 != top "/" && index($6, top "/") != 1' "$work/contents.txt" > "$work/outside.txt"
[ ! -s "$work/outside.txt" ] || { cat "$work/outside.txt"; fail "the tarball holds entries outside $top/"; }
tar -xzf "$tarball" -C "$work"
unpacked=$work/$top
cmp -s "$source/README.md" "$unpacked/share/doc/dirxlate/README.md" || fail "the tarball's README.md is not the source's"
cmp -s "$source/LICENSE" "$unpacked/share/doc/dirxlate/LICENSE" || fail "the tarball's LICENSE is not the source's"
gzip -9nc "$source/man/dirxlate.1" | cmp -s - "$unpacked/share/man/man1/dirxlate.1.gz" ||
  fail "the tarball's manual page is not man/dirxlate.1 compressed with gzip -9n"

# Fully static, not static-pie: no program interpreter, no dynamic section, and a
# program of fixed addresses.
program=$unpacked/bin/dirxlate
readelf -lhd --wide "$program" > "$work/elf.txt" || fail "readelf failed on the program"
! grep -q 'INTERP' "$work/elf.txt" || fail "the program names a program interpreter"
grep -q 'There is no dynamic section' "$work/elf.txt" || fail "the program has a dynamic section"
grep -Eq 'Type: +EXEC' "$work/elf.txt" || { grep 'Type:' "$work/elf.txt"; fail "the program is not linked at fixed addresses"; }

# The example listing, with nothing in the environment.
run=$work/run
mkdir "$run"
cp "$source/examples/FILES.BBS" "$run/"
status=0
(cd "$run" && env -i "${emulator[@]}" "$program" FILES.BBS FILES.DIR < /dev/null > screen.txt 2>&1) || status=$?
[ "$status" -eq 0 ] || { cat "$run/screen.txt"; fail "the program ended with status $status"; }
grep -qx 'Done.' "$run/screen.txt" || { cat "$run/screen.txt"; fail "the program did not finish"; }
cmp -s "$run/FILES.DIR" "$source/tests/fixtures/e2e/FILES.DIR" || fail "the example's translation differs"

echo "tarball checks passed: $(basename "$tarball")"
