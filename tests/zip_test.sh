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

# Made from an install of the build as it is: CPack's own install would build the
# project first, under the feet of the other tests that run the program meanwhile.
{ DESTDIR=$work/packaged cmake --install "$build" --prefix / --strip &&
  "$cpack" -G ZIP --config "$build/CPackConfig.cmake" -B "$work/pkg" \
    -D CPACK_INSTALL_CMAKE_PROJECTS= -D "CPACK_INSTALLED_DIRECTORIES=$work/packaged;."; } > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G ZIP failed"; }
zips=("$work"/pkg/*.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || { cat "$work/cpack.log"; fail "cpack made no single .zip"; }
zip=${zips[0]}
top=$(basename "$zip" .zip)
[[ $top == dirxlate-*-win64 ]] || fail "the package is called $top.zip"

# Exactly these files, in one folder named as the package.
expected=$(printf "$top/%s\n" dirxlate.exe FILES.BBS README.txt dirxlate.txt LICENSE | sort | tr '\n' ' ')
listed=$(cd "$work" && cmake -E tar tf "$zip" | grep -v '/$' | sort | tr '\n' ' ')
[ "$listed" = "$expected" ] || fail "the package holds '$listed', not '$expected'"
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
files=$work/unpacked/$top

# The program: a 64-bit Windows console program that needs no DLL beside the system's
# and loads no window library (Windows sends a program that does no logoff or
# shutdown event).
exe=$files/dirxlate.exe
[ "$(head -c 2 "$exe")" = MZ ] || fail "dirxlate.exe is no Windows program"
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump) || fail "no objdump to read dirxlate.exe's imports"
header=$("$objdump" -p "$exe")
grep -q 'file format pei-x86-64' <<< "$header" || fail "dirxlate.exe is not a 64-bit program"
grep -Eq '^Subsystem[[:space:]]+0*3[[:space:]]' <<< "$header" || fail "dirxlate.exe is not a console program"
dlls=$(grep 'DLL Name:' <<< "$header" | awk '{print tolower($3)}' | sort | tr '\n' ' ')
[ -n "$dlls" ] || fail "no imports found in dirxlate.exe"
for dll in $dlls; do
  case $dll in
    user32.dll|gdi32.dll|shell32.dll) fail "dirxlate.exe loads the window library $dll (it needs: $dlls)" ;;
    kernel32.dll|msvcrt.dll|advapi32.dll|api-ms-win-*) ;;
    *) fail "dirxlate.exe needs $dll beside it (it needs: $dlls)" ;;
  esac
done

# Every text file has CR LF line ends, its last line too.
for text in README.txt dirxlate.txt LICENSE FILES.BBS; do
  ! LC_ALL=C grep -q $'[^\r]$\|^$' "$files/$text" || fail "$text has a line that does not end with CR LF"
  [ "$(tail -c 2 "$files/$text" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$text does not end with CR LF"
done
# Every text file but the example listing is ASCII: Notepad and the console read a file
# without a byte order mark in the system's code page, where UTF-8 shows as other
# characters.
for text in README.txt dirxlate.txt LICENSE; do
  ! LC_ALL=C grep -q '[^[:print:][:space:]]' "$files/$text" ||
    fail "$text holds bytes that are not ASCII: $(LC_ALL=C grep -n -m 1 '[^[:print:][:space:]]' "$files/$text")"
done
[ ! -f "$source/LICENSE" ] || cmp -s <(tr -d '\r' < "$files/LICENSE") "$source/LICENSE" || fail "LICENSE differs from the source's"

# The README starts with how to run the program in cmd and in PowerShell; nothing in
# it is for another system.
readme=$files/README.txt
head -n 30 "$readme" | grep -q '^In cmd:' || fail "README.txt does not start with how to run the program in cmd"
head -n 30 "$readme" | grep -q '^In PowerShell:' || fail "README.txt does not start with how to run it in PowerShell"
grep -q 'dirxlate.exe FILES.BBS FILES.DIR' "$readme" || fail "README.txt shows no command line that runs the program"
# The manual speaks of Windows: its names, keys, console window, devices and statuses.
manual=$files/dirxlate.txt
grep -q 'dirxlate - translate a PCBoard FILES.BBS listing' "$manual" || fail "dirxlate.txt has no NAME line"
for phrase in 'code page 437' 'Ctrl+Break' 'console window' 'hidden' 'NUL' 'COM1' '%ERRORLEVEL%' '$LASTEXITCODE' \
              'cmd' 'PowerShell'; do
  grep -qF -- "$phrase" "$manual" || fail "dirxlate.txt never speaks of '$phrase'"
done
for text in "$readme" "$manual"; do
  ! grep -Eq 'FIFO|ulimit|SIGINT|SIGTERM|SIGHUP|errno|ENOSPC|EACCES|[Jj]ob control|sudo|apt-get|dpkg|/usr/' "$text" ||
    fail "$(basename "$text") speaks of POSIX: $(grep -Eo 'FIFO|ulimit|SIG[A-Z]+|errno|E[A-Z]+|[Jj]ob control|sudo|apt-get|dpkg|/usr/' "$text" | head -1)"
done
! LC_ALL=C grep -q $'[\b\e]' "$manual" || fail "dirxlate.txt holds backspaces or terminal escapes"

# The example listing, run in the package's folder as the README says, translates to
# the FILES.DIR that the end-to-end tests hold the POSIX program to.
cmp -s "$files/FILES.BBS" "$source/examples/FILES.BBS" || fail "FILES.BBS is not the example listing"
status=0
(cd "$files" && "${run[@]}" "$exe" FILES.BBS FILES.DIR < /dev/null > "$work/screen.txt") || status=$?
[ "$status" -eq 0 ] || { cat "$work/screen.txt"; fail "dirxlate.exe ended with status $status"; }
grep -qx 'Done.' "$work/screen.txt" || { cat "$work/screen.txt"; fail "dirxlate.exe did not finish"; }
cmp -s "$files/FILES.DIR" "$source/tests/fixtures/e2e/FILES.DIR" ||
  fail "dirxlate.exe does not translate FILES.BBS as the POSIX program does"

echo "package checks passed: $(basename "$zip")"
