#!/usr/bin/env bash
# The tests again, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-fuzz/, which also holds the fuzz harnesses of stage 40); any report fails them.
# The viewer (histview) and its tests are left out of this build to keep the stage short
# (stage 40 switches the viewer on for its fuzz harnesses).
set -euo pipefail
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHISTCONV_FUZZ=ON -DHISTCONV_VIEWER=OFF >/dev/null
cmake --build build-fuzz -j2
cd build-fuzz && ctest --output-on-failure -j2 --timeout 600
