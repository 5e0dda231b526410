#!/usr/bin/env bash
# Usage: scripts/build.sh sample | test
#   sample  installs dependencies, builds and converts the bundled sample history database
#   test    installs dependencies, builds and runs every test
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2
case "${1:-}" in
  sample)
    mkdir -p out
    ./build/histconv -src examples/sample.his -out out/ -rept out/report.txt
    echo
    echo "Wrote: $(ls out/*.xml) and out/report.txt"
    ;;
  test)
    cd build && ctest --output-on-failure -j2
    ;;
  *)
    echo "usage: scripts/build.sh sample|test" >&2; exit 2 ;;
esac
