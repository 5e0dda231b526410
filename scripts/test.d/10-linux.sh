#!/usr/bin/env bash
# The Linux build's tests (the build itself is done by scripts/build.sh).
set -euo pipefail
cd build && ctest --output-on-failure -j2 --timeout 300
