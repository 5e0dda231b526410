#!/usr/bin/env bash
# Usage: scripts/build.sh sample | viewer | test | windows | package
#   sample   installs what the Linux converter needs, builds build/histconv alone and converts
#            the bundled sample history database and history archive (examples/) into out/
#   viewer   installs what the viewer needs too (its libraries, Node.js, npm, Chromium) and
#            builds build/histview
#   test     installs every dependency, builds everything and runs every test (Linux and,
#            under wine, Windows)
#   windows  installs every dependency, cross-builds build-win/histconv.exe, histbatch.exe and
#            histview.exe
#   package  installs every dependency, builds the .deb and the Windows .zip into out/packages/
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${HISTCONV_JOBS:-2}

# build/ is shared by the commands. A first `sample` configures it without the viewer and the
# tests, whose libraries it does not install; `viewer` and `test` switch them on, and a later
# `sample` keeps what the build has.
configure() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

case "${1:-}" in
  sample)
    scripts/install-deps.sh base
    if [ -f build/CMakeCache.txt ]; then
      configure
    else
      configure -DHISTCONV_VIEWER=OFF -DHISTCONV_TESTS=OFF
    fi
    cmake --build build -j"$jobs" --target histconv
    rm -rf out && mkdir -p out/his out/htr
    ./build/histconv -src examples/sample.his -out out/his/ -rept out/his/report.txt
    ./build/histconv -src examples/sample.htr -out out/htr/ -rept out/htr/report.txt
    echo
    echo "Wrote:"; ls -1 out/his/* out/htr/*
    ;;
  viewer)
    scripts/install-deps.sh base viewer
    configure -DHISTCONV_VIEWER=ON
    cmake --build build -j"$jobs" --target histview
    echo "Built build/histview"
    ;;
  test)
    scripts/install-deps.sh
    configure -DHISTCONV_VIEWER=ON -DHISTCONV_TESTS=ON
    cmake --build build -j"$jobs"
    # Every stage in scripts/test.d runs in name order from the project root; any failure
    # fails the whole command.
    for stage in scripts/test.d/*.sh; do
      echo "== ${stage}"
      "${stage}"
    done
    ;;
  windows)
    scripts/install-deps.sh
    exec scripts/build-windows.sh histconv histbatch histview
    ;;
  package)
    scripts/install-deps.sh
    exec scripts/package.sh
    ;;
  *)
    echo "usage: scripts/build.sh sample|viewer|test|windows|package" >&2; exit 2 ;;
esac
