#!/usr/bin/env bash
# Usage: scripts/build-windows.sh [target...]
# Cross-builds the Windows program with mingw-w64 into build-win/ (default target: histconv,
# giving build-win/histconv.exe; histview gives the viewer build-win/histview.exe). The static
# libraries come from scripts/win-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(scripts/win-deps.sh)
cmake -S . -B build-win -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DHISTCONV_WIN_PREFIX="$prefix" \
  -DHISTCONV_VIEWER=ON >/dev/null
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(histconv)
cmake --build build-win -j"${HISTCONV_JOBS:-2}" --target "${targets[@]}"
