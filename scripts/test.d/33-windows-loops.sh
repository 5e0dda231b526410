#!/usr/bin/env bash
# The cmd loop of the documents (examples/loops/histconv_loop.cmd) under wine's cmd with
# histconv.exe, over a mixed folder with Cyrillic names (tests/examples/loops_test.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build-windows.sh histconv >/dev/null
tests/examples/loops_test.sh cmd "$PWD/build-win/histconv.exe"
