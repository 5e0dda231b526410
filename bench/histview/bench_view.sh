#!/usr/bin/env bash
# histview's server over generated histories of 200,000 and 1,000,000 records x 200
# parameters (or the SIZES given): the first page, zoom/pan requests (median of 50), the peak
# memory and one sequential read of the history file to compare the whole-history chart with;
# then the program itself as a person meets it (wait_bench.mjs): the address and the first
# answer, the time until ready, the whole-history charts against one read of the file, zoom/pan.
#   bench/histview/bench_view.sh            # both sizes (10^6 written by make_his --charts)
#   SIZES="20000" bench/histview/bench_view.sh
#   SIZES="m1000000" bench/histview/bench_view.sh   # "m": written directly by make_his --charts
# WORK (default build/bench-view) keeps the generated histories between runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
WORK=${WORK:-$BUILD/bench-view}
SIZES=${SIZES:-"200000 m1000000"}
PARAMS=${PARAMS:-200}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j2 --target histgen histconv histview make_his histview_bench >/dev/null
mkdir -p "$WORK"
for rows in $SIZES; do
  if [ "${rows#m}" != "$rows" ]; then
    # make_his writes the database itself (the archive road takes many minutes at 10^6).
    his="$WORK/${rows}x${PARAMS}.his"
    [ -f "$his" ] || "$BUILD/make_his" --out "$his" --rows "${rows#m}" --params "$PARAMS" --charts
    rows=${rows#m}
  else
    his="$WORK/v${rows}x${PARAMS}.his"
  fi
  if [ ! -f "$his" ]; then
    name="v${rows}x${PARAMS}"
    "$BUILD/histgen" -out "$WORK" -name "$name" -records "$rows" -params "$PARAMS" -seed 9 -htr-only
    mkdir -p "$WORK/out"
    "$BUILD/histconv" -src "$WORK/$name.htr" --save_his -out "$WORK/out/" -rept "$WORK/out/r.txt" >/dev/null
    rm -rf "$WORK/out" "$WORK/$name.htr"
  fi
  cat "$his" > /dev/null   # warm the page cache
  /usr/bin/time -f "one sequential read of the file (cat): %e s" cat "$his" > /dev/null
  /usr/bin/time -f "peak resident (time -f %%M): %M KB" "$BUILD/histview_bench" "$his" 50 1300
  node bench/histview/wait_bench.mjs "$BUILD" "$his" 50 1300
done
