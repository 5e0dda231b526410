#!/usr/bin/env bash
# Every fuzz harness for 60 seconds on its seed corpus (build-fuzz/ from stage 20, here with
# the viewer switched on for its two harnesses), two at a time; any sanitizer report, crash
# or failed harness check fails the run.
set -euo pipefail
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHISTCONV_FUZZ=ON -DHISTCONV_VIEWER=ON >/dev/null
cmake --build build-fuzz -j2 --target fuzzers
rm -rf build-fuzz/fuzz-run
tests/fuzz/run.sh build-fuzz "${FUZZ_SECONDS:-60}" build-fuzz/fuzz-run
