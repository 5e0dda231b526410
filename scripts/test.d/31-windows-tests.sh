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
# A test that hangs ends the stage after 30 minutes instead of at the run's own limit. Wine can
# end with 0 when the program crashes: only the program's own closing line of a whole run
# counts as passing.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# Into a file, not a pipe: a process a test leaves behind under wine must not hold the stage.
timeout 1800 "$wine" ./histconv_tests.exe --gtest_brief=1 </dev/null >"$log" 2>&1 || status=$?
cat "$log"
[ "$status" -eq 0 ] || { echo "histconv_tests.exe ended with $status" >&2; exit 1; }
grep -Eq '^\[  PASSED  \] [0-9]+ tests?\.' "$log" ||
  { echo "histconv_tests.exe ended without its closing line: it crashed or was ended" >&2; exit 1; }
! grep -q '^\[  FAILED  \]' "$log" || exit 1
