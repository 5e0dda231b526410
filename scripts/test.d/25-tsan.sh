#!/usr/bin/env bash
# The code that runs on two threads, under ThreadSanitizer: the test binary built with
# -fsanitize=thread into build-tsan/, running the tests that cross threads (the queue, both
# readings of the export, the export and its failures, both buildings of an archive run and
# of an archive import, the progress line's drawing thread, the viewer's column loader,
# histbatch's workers with its interrupt and child processes).
# Any report fails the stage.
set -euo pipefail
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build build-tsan -j2 --target histconv_tests histconv histbatch histconv_test_child
# A dead-locked queue ends the stage after 20 minutes instead of at the run's own limit.
TSAN_OPTIONS="halt_on_error=1 abort_on_error=0 exitcode=66" \
  timeout 1200 build-tsan/histconv_tests --gtest_brief=1 \
  --gtest_filter='BoundedQueueTest.*:RowReadingTest.*:ExportTest.*:BadInputTest.*:BuildAheadTest.*:ArchiveImportTest.*:ProgressConsoleTest.*:ProgressLinePosixTest.*:DirectExportTest.*:ViewerColumnLoader.*:BatchTest.*:ChildProcessTest.*'
