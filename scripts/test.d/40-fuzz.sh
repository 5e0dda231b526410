#!/usr/bin/env bash
# Every fuzz harness for 60 seconds on its seed corpus (build-fuzz/ from stage 20), two at a
# time; any sanitizer report, crash or failed harness check fails the run.
set -euo pipefail
cmake --build build-fuzz -j2 --target fuzzers
rm -rf build-fuzz/fuzz-run
tests/fuzz/run.sh build-fuzz "${FUZZ_SECONDS:-60}" build-fuzz/fuzz-run
