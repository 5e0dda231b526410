#!/usr/bin/env bash
# The Windows build: cross-compiles histconv.exe and the test program, checks that the program
# needs no DLL beyond Windows' own, and runs every test once under wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build-windows.sh histconv histconv_tests

# Only system DLLs: a library linked dynamically by mistake would be missing on the user's machine.
for exe in build-win/histconv.exe build-win/histconv_tests.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  foreign=$(grep -Ev '^(kernel32|advapi32|msvcrt|user32|shell32|ole32|oleaut32|ws2_32|bcrypt|crypt32|shlwapi|userenv|api-ms-win-.*)\.dll$' <<<"$dlls" || true)
  if [ -n "$foreign" ]; then
    echo "$exe needs DLLs that Windows does not have: $foreign" >&2; exit 1
  fi
  echo "$exe imports: $(tr '\n' ' ' <<<"$dlls")"
done

# One wine start for the whole test program, in a private wine prefix.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX="$PWD/build-win/wineprefix" WINEDEBUG=-all
[ -d "$WINEPREFIX/drive_c" ] || "$wine" wineboot -i >/dev/null 2>&1 || true
cd build-win
"$wine" ./histconv_tests.exe --gtest_brief=1 </dev/null
