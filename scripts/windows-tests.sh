#!/usr/bin/env bash
# The Windows test program: cross-compiled, run once under wine (not yet a test stage:
# some cases still expect POSIX paths and statuses under wine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows.sh histconv histconv_tests
scripts/windows-imports.sh build-win/histconv_tests.exe
. scripts/wine-env.sh
cd build-win
"$wine" ./histconv_tests.exe --gtest_brief=1 </dev/null
