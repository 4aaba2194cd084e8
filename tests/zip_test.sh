#!/usr/bin/env bash
# Checks what a sysop on Windows gets: the ZIP package and each file in it.
# Usage: zip_test.sh <build dir> <source dir> <cpack> <command that runs a .exe>...
set -euo pipefail

build=$1
source=$2
cpack=$3
shift 3
run=("$@")

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cpack" -G ZIP --config "$build/CPackConfig.cmake" -B "$work/pkg" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G ZIP failed"; }
zips=("$work"/pkg/*.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || { cat "$work/cpack.log"; fail "cpack made no single .zip"; }
zip=${zips[0]}
top=$(basename "$zip" .zip)
[[ $top == dirxlate-*-win64 ]] || fail "the package is called $top.zip"

# Exactly these files, in one folder named as the package.
expected="$top/README.md $top/dirxlate.exe $top/dirxlate.txt"
[ -f "$source/LICENSE" ] && expected="$top/LICENSE $expected"
listed=$(cd "$work" && cmake -E tar tf "$zip" | grep -v '/$' | sort | tr '\n' ' ')
[ "$listed" = "$(tr ' ' '\n' <<< "$expected" | sort | tr '\n' ' ')" ] ||
  fail "the package holds '$listed', not '$expected'"
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
files=$work/unpacked/$top

# The program: a 64-bit Windows console program that needs no DLL beside the system's.
exe=$files/dirxlate.exe
[ "$(head -c 2 "$exe")" = MZ ] || fail "dirxlate.exe is no Windows program"
if command -v x86_64-w64-mingw32-objdump >/dev/null; then
  header=$(x86_64-w64-mingw32-objdump -p "$exe")
  grep -q 'file format pei-x86-64' <<< "$header" || fail "dirxlate.exe is not a 64-bit program"
  grep -Eq '^Subsystem[[:space:]]+0*3[[:space:]]' <<< "$header" || fail "dirxlate.exe is not a console program"
  dlls=$(grep 'DLL Name:' <<< "$header" | awk '{print tolower($3)}' | sort | tr '\n' ' ')
  for dll in $dlls; do
    case $dll in
      kernel32.dll|msvcrt.dll|shell32.dll|user32.dll|advapi32.dll|api-ms-win-*) ;;
      *) fail "dirxlate.exe needs $dll beside it (it needs: $dlls)" ;;
    esac
  done
fi

# The README and the LICENSE as in the source; the manual page as plain text.
cmp -s "$files/README.md" "$source/README.md" || fail "README.md differs from the source's"
[ ! -f "$source/LICENSE" ] || cmp -s "$files/LICENSE" "$source/LICENSE" || fail "LICENSE differs from the source's"
grep -q '^NAME' "$files/dirxlate.txt" || fail "dirxlate.txt has no NAME section"
grep -q 'dirxlate - translate a PCBoard FILES.BBS listing' "$files/dirxlate.txt" || fail "dirxlate.txt has no NAME line"
! LC_ALL=C grep -q $'[\b\e]' "$files/dirxlate.txt" || fail "dirxlate.txt holds backspaces or terminal escapes"

# The packaged program translates the manual page's example as the page shows.
page=$source/man/dirxlate.1
example() {
  sed -n "/^\\.\\\\\" example $1\$/,/^\\.\\\\\" end of example $1\$/p" "$page" |
    grep -v '^\.' | sed -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\e/\\/g'
}
mkdir "$work/run"
example input | sed 's/$/\r/' > "$work/run/files.bbs"
example output | sed 's/$/\r/' > "$work/example.dir"
status=0
(cd "$work/run" && "${run[@]}" "$exe" files.bbs files.dir < /dev/null > screen.txt) || status=$?
[ "$status" -eq 0 ] || { cat "$work/run/screen.txt"; fail "dirxlate.exe ended with status $status"; }
grep -qx 'Done.' "$work/run/screen.txt" || { cat "$work/run/screen.txt"; fail "dirxlate.exe did not finish"; }
cmp -s "$work/run/files.dir" "$work/example.dir" || fail "dirxlate.exe does not translate the manual page's example"

echo "package checks passed: $(basename "$zip")"
