#!/usr/bin/env bash
# Usage: scripts/windows-imports.sh program.exe...
# Fails when a program imports a DLL that Windows itself does not have (a library linked
# dynamically by mistake would be missing on the user's machine).
set -euo pipefail
status=0
for exe in "$@"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  foreign=$(grep -Ev '^(kernel32|advapi32|msvcrt|user32|shell32|ole32|oleaut32|ws2_32|bcrypt|crypt32|shlwapi|userenv|version|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$dlls" || true)
  if [ -n "$foreign" ]; then
    echo "$exe needs DLLs that Windows does not have: $(tr '\n' ' ' <<<"$foreign")" >&2
    status=1
  else
    echo "$exe imports only Windows DLLs: $(tr '\n' ' ' <<<"$dlls")"
  fi
done
exit $status
