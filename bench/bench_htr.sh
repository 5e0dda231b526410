#!/usr/bin/env bash
# Archive-road benchmark. Generates a history archive (200,000 records x 200 parameters by
# default) and measures, alternately in each round:
#   whole     histconv -src X.htr -out ... -rept ...   (unpack, build, export, report)
#   refs      the sum of its references: both extractions with 7zz e, the reference loop
#             (ref_decode: params and settings) and the database-road export of the built
#             database (histconv -src X.his)
#   build     building params alone: LogConvertor::ImportParhist timed inside build_bench,
#             against the reference loop's params time (ref_decode ... params)
# and histconv's peak memory (/usr/bin/time -v) on the whole run.
#
# Usage: bench/bench_htr.sh            (from anywhere; builds what it needs in $BUILD)
# Environment: RECORDS (200000) PARAMS (200) SETTINGS (100) EXPORTED (30) ROUNDS (3)
#              BUILD (build) WORK ($BUILD/bench-htr) SEED (1)
#              BASELINE: another histconv binary (an earlier build), whose whole archive run
#              is then timed too, right after this build's in every round, for the ratio.
# Goals: build <= 1.0 x reference loop; whole <= 0.6 x refs; peak memory < 64 MB.
set -uo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
ROOT=$PWD
RECORDS=${RECORDS:-200000}
PARAMS=${PARAMS:-200}
SETTINGS=${SETTINGS:-100}
EXPORTED=${EXPORTED:-$(( PARAMS - 1 < 30 ? PARAMS - 1 : 30 ))}
ROUNDS=${ROUNDS:-3}
SEED=${SEED:-1}
BUILD=${BUILD:-build}
BASELINE=${BASELINE:-}
WORK=${WORK:-$BUILD/bench-htr}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
case $WORK in /*) ;; *) WORK=$ROOT/$WORK ;; esac
LOG=$WORK/bench.log

die() { echo "bench_htr: $*" >&2; exit 1; }
command -v 7zz >/dev/null || die "7zz not found (Debian package 7zip)"
[ -x /usr/bin/time ] || die "/usr/bin/time not found (Debian package time)"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null || die "cmake configure failed"
TARGETS=(histconv histgen ref_decode)
[ -f "$ROOT/bench/build_bench.cc" ] && TARGETS+=(build_bench)
cmake --build "$BUILD" -j2 --target "${TARGETS[@]}" >/dev/null || die "build failed"
HISTCONV=$BUILD/histconv
BUILD_BENCH=$BUILD/build_bench
[ -x "$BUILD_BENCH" ] || BUILD_BENCH=

mkdir -p "$WORK"
: >"$LOG"
# histconv's workspace (temp_histconv) goes under the benchmark's own folder.
export TMPDIR=$WORK/tmp
mkdir -p "$TMPDIR"

# Seconds between two EPOCHREALTIME stamps.
span() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
# timed VAR command...: runs the command (output to the log), puts its wall time in VAR.
timed() {
  local var=$1; shift
  local t0=$EPOCHREALTIME
  "$@" >>"$LOG" 2>&1
  local rc=$?
  printf -v "$var" '%s' "$(span "$t0" "$EPOCHREALTIME")"
  return $rc
}
# The "<table>: ... in <s> s" figure of a ref_decode or build_bench output.
table_seconds() { sed -n "s/^$1: .* in \([0-9.]*\) s.*/\1/p" | tail -1; }
median() { [ $# -eq 0 ] && { echo n/a; return; }; printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a" || b == 0) print "n/a"; else printf "%.2f", a / b }'; }
rate() { awk -v n="$1" -v s="$2" 'BEGIN { if (s == "n/a" || s == 0) print "n/a"; else printf "%.0f", n / s }'; }
# Whether a histconv run left an export XML and a report (a generic failure also ends with 0).
exported_ok() { ls "$1"/*.xml >/dev/null 2>&1 && [ -s "$1/report.txt" ]; }

echo "== archive road: $RECORDS records x $PARAMS parameters, $SETTINGS settings, $EXPORTED exported, $ROUNDS rounds"
echo "   work folder $WORK; load average at the start: $(cut -d" " -f1-3 /proc/loadavg)"

# ---- generation ----
GEN=$WORK/gen
STAMP="$RECORDS $PARAMS $SETTINGS $EXPORTED $SEED"
if [ ! -f "$GEN/X.htr" ] || [ "$(cat "$GEN/stamp" 2>/dev/null)" != "$STAMP" ]; then
  rm -rf "$GEN"
  t0=$EPOCHREALTIME
  "$BUILD/histgen" -out "$GEN" -name X -records "$RECORDS" -params "$PARAMS" -settings "$SETTINGS" \
    -exported "$EXPORTED" -seed "$SEED" -htr-only >"$WORK/histgen.txt" 2>&1 ||
    { cat "$WORK/histgen.txt"; die "histgen failed"; }
  t_gen=$(span "$t0" "$EPOCHREALTIME")
  echo "$STAMP" >"$GEN/stamp"
  echo "generation: $t_gen s in all, X.htr $(stat -c %s "$GEN/X.htr") bytes; histgen says:"
  sed 's/^/  /' "$WORK/histgen.txt"
else
  echo "generation: reusing $GEN/X.htr ($(stat -c %s "$GEN/X.htr") bytes)"
fi
HTR=$GEN/X.htr

# ---- the database for the database-road reference, built once ----
DB=$WORK/db/X.his
rm -rf "$WORK/db" "$WORK/dbsrc"
mkdir -p "$WORK/db" "$WORK/dbsrc"
7zz e -y "$HTR" -o"$WORK/dbsrc" >>"$LOG" 2>&1 && 7zz e -y "$WORK/dbsrc/X" -o"$WORK/dbsrc" >>"$LOG" 2>&1 ||
  die "7zz could not unpack $HTR"
PARHIST_BYTES=$(stat -c %s "$WORK/dbsrc/X.parhist")
echo "unpacked: X.parhist $PARHIST_BYTES bytes, X.sethist $(stat -c %s "$WORK/dbsrc/X.sethist") bytes"
if [ -n "$BUILD_BENCH" ] && "$BUILD_BENCH" "$WORK/dbsrc/X.xml" decrypt </dev/null >>"$LOG" 2>&1 && [ -s "$WORK/dbsrc/X.his" ]; then
  mv "$WORK/dbsrc/X.his" "$DB"
else
  DB=
  echo "database road reference: no database (build_bench missing or failed), left out"
fi

# ---- rounds ----
whole=(); based=(); refs=(); peak=(); build=(); refloop=(); refparams=(); x1=(); x2=(); dbexp=()
for ((r = 1; r <= ROUNDS; r++)); do
  echo "-- round $r" >>"$LOG"
  # whole archive run
  OUT=$WORK/out-htr
  rm -rf "$OUT"; mkdir -p "$OUT"
  t0=$EPOCHREALTIME
  /usr/bin/time -v -o "$WORK/time-whole.txt" "$HISTCONV" -src "$HTR" -out "$OUT/" -rept "$OUT/report.txt" \
    </dev/null >>"$LOG" 2>&1
  rc=$?
  t_whole=$(span "$t0" "$EPOCHREALTIME")
  if [ $rc -eq 0 ] && exported_ok "$OUT"; then
    whole+=("$t_whole")
    peak+=("$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$WORK/time-whole.txt")")
  else
    echo "round $r: histconv -src X.htr did not export (exit code $rc)" | tee -a "$LOG"
  fi

  # the same run with the baseline binary
  if [ -n "$BASELINE" ]; then
    rm -rf "$OUT"; mkdir -p "$OUT"
    t0=$EPOCHREALTIME
    "$BASELINE" -src "$HTR" -out "$OUT/" -rept "$OUT/report.txt" </dev/null >>"$LOG" 2>&1
    rc=$?
    t_base=$(span "$t0" "$EPOCHREALTIME")
    if [ $rc -eq 0 ] && exported_ok "$OUT"; then based+=("$t_base"); else
      echo "round $r: the baseline did not export (exit code $rc)" | tee -a "$LOG"
    fi
  fi

  # references
  REF=$WORK/ref
  rm -rf "$REF"; mkdir -p "$REF"
  timed t_x1 7zz e -y "$HTR" -o"$REF" || die "7zz e (outer) failed"
  timed t_x2 7zz e -y "$REF/X" -o"$REF" || die "7zz e (inner) failed"
  t_ref=; timed t_ref "$BUILD/ref_decode" "$REF/X.xml" "$REF/ref.his" both || die "ref_decode failed"
  refloop+=("$t_ref"); x1+=("$t_x1"); x2+=("$t_x2")
  t_db=n/a
  if [ -n "$DB" ]; then
    OUT2=$WORK/out-his
    rm -rf "$OUT2"; mkdir -p "$OUT2"
    timed t_db "$HISTCONV" -src "$DB" -out "$OUT2/" -rept "$OUT2/report.txt" </dev/null
    rc=$?
    if [ $rc -eq 0 ] && exported_ok "$OUT2"; then dbexp+=("$t_db"); else
      echo "round $r: histconv -src X.his did not export (exit code $rc)" | tee -a "$LOG"; t_db=n/a
    fi
  fi
  [ "$t_db" != n/a ] && refs+=("$(awk -v a="$t_x1" -v b="$t_x2" -v c="$t_ref" -v d="$t_db" 'BEGIN { printf "%.3f", a + b + c + d }')")

  # building params alone
  rm -f "$REF/ref.his"
  "$BUILD/ref_decode" "$REF/X.xml" "$REF/ref.his" params >"$WORK/ref-params.txt" 2>&1 || die "ref_decode params failed"
  cat "$WORK/ref-params.txt" >>"$LOG"
  refparams+=("$(table_seconds params <"$WORK/ref-params.txt")")
  rm -f "$REF/ref.his"
  if [ -n "$BUILD_BENCH" ]; then
    if "$BUILD_BENCH" "$REF/X.xml" params </dev/null >"$WORK/build-params.txt" 2>&1; then
      s=$(table_seconds params <"$WORK/build-params.txt")
      [ -n "$s" ] && build+=("$s")
    fi
    cat "$WORK/build-params.txt" >>"$LOG"
  fi
  rm -f "$REF/X.his"
done

# ---- summary ----
m_whole=$(median "${whole[@]}"); m_refs=$(median "${refs[@]}"); m_peak=$(median "${peak[@]}")
m_build=$(median "${build[@]}"); m_refp=$(median "${refparams[@]}")
m_x1=$(median "${x1[@]}"); m_x2=$(median "${x2[@]}"); m_loop=$(median "${refloop[@]}"); m_db=$(median "${dbexp[@]}")
peak_mb=$(awk -v k="$m_peak" 'BEGIN { if (k == "n/a") print "n/a"; else printf "%.1f", k / 1024 }')
echo
echo "median of $ROUNDS rounds (seconds):"
printf '  %-44s %10s  %s\n' \
  "7zz e X.htr (outer)" "$m_x1" "" \
  "7zz e X (inner)" "$m_x2" "" \
  "ref_decode params+settings" "$m_loop" "" \
  "histconv -src X.his (database-road export)" "$m_db" "" \
  "sum of references" "$m_refs" "" \
  "the two extractions alone" "$(awk -v a="$m_x1" -v b="$m_x2" 'BEGIN { printf "%.3f", a + b }')" \
    "$(ratio "$(awk -v a="$m_x1" -v b="$m_x2" 'BEGIN { print a + b }')" "$m_refs") of the references: no run can go below" \
  "histconv -src X.htr (whole archive run)" "$m_whole" "ratio $(ratio "$m_whole" "$m_refs") (goal <= 0.6)" \
  "ref_decode params" "$m_refp" "$(rate "$RECORDS" "$m_refp") records/s" \
  "ImportParhist (build_bench params)" "$m_build" "ratio $(ratio "$m_build" "$m_refp") (goal <= 1.0), $(rate "$RECORDS" "$m_build") records/s"
if [ -n "$BASELINE" ]; then
  m_based=$(median "${based[@]}")
  printf '  %-44s %10s  %s\n' "baseline -src X.htr (whole archive run)" "$m_based" \
    "ratio $(ratio "$m_based" "$m_refs"); this build / baseline $(ratio "$m_whole" "$m_based")"
fi
echo "  histconv -src X.htr peak memory: ${peak_mb} MB (goal < 64 MB)"
echo "  whole run: $(rate "$RECORDS" "$m_whole") records/s"
echo "  load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "log: $LOG"
