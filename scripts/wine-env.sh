# Sourced by the Windows test stages: $wine runs a Windows program in a private wine prefix
# (build-win/wineprefix), created on first use; wine's own diagnostics are off.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX="$PWD/build-win/wineprefix" WINEDEBUG=-all
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  "$wine" wineboot -i >/dev/null 2>&1 || true
fi
