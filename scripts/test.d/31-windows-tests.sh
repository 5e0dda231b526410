#!/usr/bin/env bash
# The Windows test program: histconv_tests.exe cross-compiled (beside histconv.exe, histbatch.exe
# and the tests' child program, which its end-to-end cases start: among them histbatch over a
# mixed folder, its table of outcomes, its resume after a kill and its shards) and run once
# under wine; any failing case fails the stage. Cases
# that wine cannot show carry "NotUnderWine" in their names and skip themselves there.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build-windows.sh histconv histbatch histconv_test_child histconv_tests
scripts/windows-imports.sh build-win/histconv_tests.exe
. scripts/wine-env.sh
cd build-win
# A test that hangs ends the stage after 30 minutes instead of at the run's own limit.
timeout 1800 "$wine" ./histconv_tests.exe --gtest_brief=1 </dev/null
