#!/usr/bin/env bash
# Builds the user packages into out/packages/: the Debian package of the Linux program
# (checked with lintian: no error allowed) and the Windows zip.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${HISTCONV_JOBS:-2}
mkdir -p out/packages

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHISTCONV_VIEWER=ON >/dev/null
cmake --build build -j"$jobs" --target histconv histbatch histview histconv_docs
(cd build && cpack -G DEB >/dev/null)
deb=$(ls -t build/histconv_*.deb | head -n1)
cp "$deb" out/packages/
# Errors fail the build; warnings are shown.
lintian --fail-on error "out/packages/$(basename "$deb")"

scripts/build-windows.sh histconv histbatch histview
(cd build-win && cpack -G ZIP >/dev/null)
zip=$(ls -t build-win/histconv-*-win64.zip | head -n1)
cp "$zip" out/packages/
# Notepad shows the Russian README right only with its byte-order mark and CR LF line ends.
unpacked=build-win/zip-check
rm -rf "$unpacked" && mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "../$(basename "$zip")")
readme="$unpacked/$(basename "$zip" .zip)/README.ru.txt"
if [ "$(head -c3 "$readme" | od -An -tx1 | tr -d ' \n')" != efbbbf ] || grep -qv $'\r$' "$readme"; then
  echo "package.sh: README.ru.txt in $zip lost its byte-order mark or its CR LF line ends" >&2
  exit 1
fi
echo "Packages:"; ls -1 out/packages/*
