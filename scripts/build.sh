#!/usr/bin/env bash
# Usage: scripts/build.sh sample | test | windows | package
#   sample   installs dependencies, builds and converts the bundled sample history database
#            and history archive (examples/) into out/
#   test     installs dependencies, builds and runs every test (Linux and, under wine, Windows)
#   windows  installs dependencies, cross-builds build-win/histconv.exe
#   package  installs dependencies, builds the .deb and the Windows .zip into out/packages/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
case "${1:-}" in
  windows) exec scripts/build-windows.sh ;;
  package) exec scripts/package.sh ;;
esac
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2
case "${1:-}" in
  sample)
    rm -rf out && mkdir -p out/his out/htr
    ./build/histconv -src examples/sample.his -out out/his/ -rept out/his/report.txt
    ./build/histconv -src examples/sample.htr -out out/htr/ -rept out/htr/report.txt
    echo
    echo "Wrote:"; ls -1 out/his/* out/htr/*
    ;;
  test)
    # Every stage in scripts/test.d runs in name order from the project root; any failure
    # fails the whole command.
    for stage in scripts/test.d/*.sh; do
      echo "== ${stage}"
      "${stage}"
    done
    ;;
  *)
    echo "usage: scripts/build.sh sample|test|windows|package" >&2; exit 2 ;;
esac
