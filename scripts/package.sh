#!/usr/bin/env bash
# Builds the user packages into out/packages/: the Debian package of the Linux program
# (checked with lintian: no error allowed) and the Windows zip.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${HISTCONV_JOBS:-2}
mkdir -p out/packages

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs" --target histconv histview histconv_docs
(cd build && cpack -G DEB >/dev/null)
deb=$(ls -t build/histconv_*.deb | head -n1)
cp "$deb" out/packages/
# Errors fail the build; warnings are shown.
lintian --fail-on error "out/packages/$(basename "$deb")"

scripts/build-windows.sh histconv histview
(cd build-win && cpack -G ZIP >/dev/null)
cp build-win/histconv-*-win64.zip out/packages/
echo "Packages:"; ls -1 out/packages/*
