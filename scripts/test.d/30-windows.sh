#!/usr/bin/env bash
# The Windows program: cross-compiles histconv.exe, checks that it needs no DLL beyond Windows'
# own, and converts the bundled samples under wine: the export XML and the report must equal
# the Linux program's (build/histconv, built by scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build-windows.sh histconv
scripts/windows-imports.sh build-win/histconv.exe

. scripts/wine-env.sh
smoke=build-win/smoke
rm -rf "$smoke" && mkdir -p "$smoke"
for src in examples/sample.his examples/sample.htr; do
  name=$(basename "$src")
  mkdir -p "$smoke/linux/$name" "$smoke/windows/$name"
  ./build/histconv -src "$src" -out "$smoke/linux/$name/" -rept "$smoke/linux/$name/report.txt" >/dev/null
  "$wine" build-win/histconv.exe -src "$src" -out "$smoke/windows/$name/" \
    -rept "$smoke/windows/$name/report.txt" </dev/null >/dev/null
done
diff -r "$smoke/linux" "$smoke/windows"
echo "histconv.exe under wine: the samples convert as on Linux"
