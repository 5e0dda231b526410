#!/usr/bin/env bash
# Archive-road benchmark. Generates a history archive (200,000 records x 200 parameters by
# default) in two layouts:
#   histgen   the dictionary export XML first in the inner archive (tools/histgen)
#   7zz       packed by 7-Zip's own `7zz a` as a station packs it (bench/pack_7zz.sh): the
#             parameter history first, the dictionary export XML last
# and measures for each, alternately in each round:
#   whole     histconv -src X.htr -out ... -rept ...   (unpack, build, export, report)
#   save_his  the same with --save_his (the kept X.his removed after each run)
#   refs      the sum of its references: both extractions with 7zz e, the reference loop
#             (ref_decode: params and settings) and the database-road export of the built
#             database (histconv -src X.his)
#   floor     the two extractions alone (no run of this road can go below them)
# and, once a round, building params alone: LogConvertor::ImportParhist timed inside
# build_bench, against the reference loop's params time (ref_decode ... params).
# Every timed command also gives its processor time (user + system), which a shared machine's
# load moves far less than the wall time; the summary prints its ratios beside the wall times.
# For the whole runs: histconv's peak memory (/usr/bin/time -v) and the peak of its
# workspace on disk (du -s -B1 of TMPDIR, the space allocated: the parts of the inner archive
# given back while it is read count as gone; sampled every 50 ms), as a multiple of X.parhist.
#
# Usage: bench/bench_htr.sh            (from anywhere; builds what it needs in $BUILD)
# Environment: RECORDS (200000) PARAMS (200) SETTINGS (100) EXPORTED (30) ROUNDS (3)
#              BUILD (build) WORK ($BUILD/bench-htr) SEED (1)
#              LAYOUTS ("histgen 7zz"), SAVE_HIS (1: time the --save_his runs too; 0: not)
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
LAYOUTS=${LAYOUTS:-histgen 7zz}
SAVE_HIS=${SAVE_HIS:-1}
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
# timed VAR command...: runs the command (output to the log), puts its wall time in VAR and
# its processor time (user + system, the children's included) in CPU_LAST.
timed() {
  local var=$1; shift
  local t0=$EPOCHREALTIME
  /usr/bin/time -f '%U %S' -o "$WORK/cpu.txt" "$@" >>"$LOG" 2>&1
  local rc=$?
  printf -v "$var" '%s' "$(span "$t0" "$EPOCHREALTIME")"
  CPU_LAST=$(awk '{ printf "%.3f", $1 + $2 }' "$WORK/cpu.txt")
  return $rc
}
# The processor time (user + system) in a /usr/bin/time -v output.
cpu_of() { awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.3f", s }' "$1"; }
sum() { awk 'BEGIN { s = 0; for (i = 1; i < ARGC; i++) { if (ARGV[i] == "n/a") { print "n/a"; exit } s += ARGV[i] } printf "%.3f", s }' "$@"; }
# The "<table>: ... in <s> s" figure of a ref_decode or build_bench output.
table_seconds() { sed -n "s/^$1: .* in \([0-9.]*\) s.*/\1/p" | tail -1; }
median() { [ $# -eq 0 ] && { echo n/a; return; }; printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a" || b == 0) print "n/a"; else printf "%.2f", a / b }'; }
rate() { awk -v n="$1" -v s="$2" 'BEGIN { if (s == "n/a" || s == 0) print "n/a"; else printf "%.0f", n / s }'; }
# Whether a histconv run left an export XML and a report (a generic failure also ends with 0).
exported_ok() { ls "$1"/*.xml >/dev/null 2>&1 && [ -s "$1/report.txt" ]; }

echo "== archive road: $RECORDS records x $PARAMS parameters, $SETTINGS settings, $EXPORTED exported, $ROUNDS rounds, layouts: $LAYOUTS"
echo "   work folder $WORK; load average at the start: $(cut -d" " -f1-3 /proc/loadavg)"

# ---- generation ----
GEN=$WORK/gen
STAMP="$RECORDS $PARAMS $SETTINGS $EXPORTED $SEED"
if [ ! -f "$GEN/X.htr" ] || [ "$(cat "$GEN/stamp" 2>/dev/null)" != "$STAMP" ]; then
  rm -rf "$GEN" "$WORK/gen-7zz"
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

# ---- the unpacked history: the database-road reference and the 7-Zip layout ----
DB=$WORK/db/X.his
rm -rf "$WORK/db" "$WORK/dbsrc"
mkdir -p "$WORK/db" "$WORK/dbsrc"
7zz e -y "$GEN/X.htr" -o"$WORK/dbsrc" >>"$LOG" 2>&1 && 7zz e -y "$WORK/dbsrc/X" -o"$WORK/dbsrc" >>"$LOG" 2>&1 ||
  die "7zz could not unpack $GEN/X.htr"
PARHIST_BYTES=$(stat -c %s "$WORK/dbsrc/X.parhist")
echo "unpacked: X.parhist $PARHIST_BYTES bytes, X.sethist $(stat -c %s "$WORK/dbsrc/X.sethist") bytes"

declare -A HTR
for layout in $LAYOUTS; do
  case $layout in
    histgen) HTR[$layout]=$GEN/X.htr ;;
    7zz)
      G7=$WORK/gen-7zz
      if [ ! -f "$G7/X.htr" ] || [ "$(cat "$G7/stamp" 2>/dev/null)" != "$STAMP" ]; then
        rm -rf "$G7"; mkdir -p "$G7"
        t0=$EPOCHREALTIME
        "$ROOT/bench/pack_7zz.sh" "$WORK/dbsrc" X "$G7/X.htr" || die "pack_7zz.sh failed"
        echo "$STAMP" >"$G7/stamp"
        echo "7-Zip layout: packed by 7zz a in $(span "$t0" "$EPOCHREALTIME") s, X.htr $(stat -c %s "$G7/X.htr") bytes"
      else
        echo "7-Zip layout: reusing $G7/X.htr ($(stat -c %s "$G7/X.htr") bytes)"
      fi
      HTR[$layout]=$G7/X.htr ;;
    *) die "unknown layout $layout (histgen or 7zz)" ;;
  esac
done

if [ -n "$BUILD_BENCH" ] && "$BUILD_BENCH" "$WORK/dbsrc/X.xml" decrypt </dev/null >>"$LOG" 2>&1 && [ -s "$WORK/dbsrc/X.his" ]; then
  mv "$WORK/dbsrc/X.his" "$DB"
else
  DB=
  echo "database road reference: no database (build_bench missing or failed), left out"
fi

# ---- the workspace on disk ----
# disk_watch_start: samples du -s -B1 of TMPDIR every 50 ms in the background until
# disk_watch_stop, which puts the largest sample (bytes) in DISK_PEAK.
disk_watch_start() {
  : >"$WORK/disk.txt"
  ( while :; do du -s -B1 "$TMPDIR" 2>/dev/null | cut -f1; sleep 0.05; done >>"$WORK/disk.txt" ) &
  DISK_PID=$!
}
disk_watch_stop() {
  kill "$DISK_PID" 2>/dev/null; wait "$DISK_PID" 2>/dev/null
  DISK_PEAK=$(sort -n "$WORK/disk.txt" | tail -1)
  [ -n "$DISK_PEAK" ] || DISK_PEAK=n/a
}
times_parhist() { awk -v b="$1" -v p="$PARHIST_BYTES" 'BEGIN { if (b == "n/a") print "n/a"; else printf "%.2f", b / p }'; }

# whole_run LAYOUT KIND [histconv options...]: one whole archive run of this build with the
# disk watched; adds its time, peak memory and disk peak to the arrays of LAYOUT/KIND.
declare -A T M D C
add() { T[$1]="${T[$1]:-} $2"; M[$1]="${M[$1]:-} $3"; D[$1]="${D[$1]:-} $4"; C[$1]="${C[$1]:-} $5"; }
whole_run() {
  local layout=$1 kind=$2; shift 2
  local htr=${HTR[$layout]} OUT=$WORK/out-htr
  rm -rf "$OUT"; mkdir -p "$OUT"; rm -f "${htr%.htr}.his"
  disk_watch_start
  local t0=$EPOCHREALTIME
  /usr/bin/time -v -o "$WORK/time-whole.txt" "$HISTCONV" -src "$htr" -out "$OUT/" -rept "$OUT/report.txt" "$@" \
    </dev/null >>"$LOG" 2>&1
  local rc=$? t=$(span "$t0" "$EPOCHREALTIME")
  disk_watch_stop
  if [ "$kind" = save_his ] && [ ! -s "${htr%.htr}.his" ]; then
    echo "round $r: --save_his kept no X.his ($layout)" | tee -a "$LOG"; rc=99
  fi
  rm -f "${htr%.htr}.his"
  if [ $rc -eq 0 ] && exported_ok "$OUT"; then
    add "$layout/$kind" "$t" "$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$WORK/time-whole.txt")" "$DISK_PEAK" \
      "$(cpu_of "$WORK/time-whole.txt")"
  else
    echo "round $r: histconv -src $htr $* did not export (exit code $rc)" | tee -a "$LOG"
  fi
}

# ---- rounds ----
build=(); refparams=()
declare -A X1 X2 LOOP DBX REFS FLOOR BASED CFLOOR CREFS
for ((r = 1; r <= ROUNDS; r++)); do
  echo "-- round $r" >>"$LOG"
  for layout in $LAYOUTS; do
    HTRX=${HTR[$layout]}
    whole_run "$layout" whole
    [ "$SAVE_HIS" = 1 ] && whole_run "$layout" save_his --save_his

    # the same run with the baseline binary
    if [ -n "$BASELINE" ]; then
      OUT=$WORK/out-htr
      rm -rf "$OUT"; mkdir -p "$OUT"
      t0=$EPOCHREALTIME
      "$BASELINE" -src "$HTRX" -out "$OUT/" -rept "$OUT/report.txt" </dev/null >>"$LOG" 2>&1
      rc=$?
      t_base=$(span "$t0" "$EPOCHREALTIME")
      if [ $rc -eq 0 ] && exported_ok "$OUT"; then BASED[$layout]="${BASED[$layout]:-} $t_base"; else
        echo "round $r: the baseline did not export (exit code $rc)" | tee -a "$LOG"
      fi
    fi

    # references; the two extractions alone are the floor
    REF=$WORK/ref
    rm -rf "$REF"; mkdir -p "$REF"
    timed t_x1 7zz e -y "$HTRX" -o"$REF" || die "7zz e (outer) failed"; c_x1=$CPU_LAST
    timed t_x2 7zz e -y "$REF/X" -o"$REF" || die "7zz e (inner) failed"; c_x2=$CPU_LAST
    t_ref=; timed t_ref "$BUILD/ref_decode" "$REF/X.xml" "$REF/ref.his" both || die "ref_decode failed"
    c_ref=$CPU_LAST
    CFLOOR[$layout]="${CFLOOR[$layout]:-} $(sum "$c_x1" "$c_x2")"
    X1[$layout]="${X1[$layout]:-} $t_x1"; X2[$layout]="${X2[$layout]:-} $t_x2"; LOOP[$layout]="${LOOP[$layout]:-} $t_ref"
    FLOOR[$layout]="${FLOOR[$layout]:-} $(awk -v a="$t_x1" -v b="$t_x2" 'BEGIN { printf "%.3f", a + b }')"
    t_db=n/a
    if [ -n "$DB" ]; then
      OUT2=$WORK/out-his
      rm -rf "$OUT2"; mkdir -p "$OUT2"
      timed t_db "$HISTCONV" -src "$DB" -out "$OUT2/" -rept "$OUT2/report.txt" </dev/null
      rc=$? c_db=$CPU_LAST
      if [ $rc -eq 0 ] && exported_ok "$OUT2"; then DBX[$layout]="${DBX[$layout]:-} $t_db"; else
        echo "round $r: histconv -src X.his did not export (exit code $rc)" | tee -a "$LOG"; t_db=n/a
      fi
    fi
    if [ "$t_db" != n/a ]; then
      REFS[$layout]="${REFS[$layout]:-} $(sum "$t_x1" "$t_x2" "$t_ref" "$t_db")"
      CREFS[$layout]="${CREFS[$layout]:-} $(sum "$c_x1" "$c_x2" "$c_ref" "$c_db")"
    fi
  done

  # building params alone (the same files whatever the layout)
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
# shellcheck disable=SC2086  # the lists are words
med() { median $1; }
mb() { awk -v k="$1" 'BEGIN { if (k == "n/a") print "n/a"; else printf "%.1f", k / 1024 }'; }
maxof() { [ -z "$1" ] && { echo n/a; return; }; printf '%s\n' $1 | sort -n | tail -1; }
echo
echo "X.parhist: $PARHIST_BYTES bytes; median of $ROUNDS rounds (seconds):"
for layout in $LAYOUTS; do
  m_x1=$(med "${X1[$layout]:-}"); m_x2=$(med "${X2[$layout]:-}"); m_loop=$(med "${LOOP[$layout]:-}")
  m_db=$(med "${DBX[$layout]:-}"); m_refs=$(med "${REFS[$layout]:-}"); m_floor=$(med "${FLOOR[$layout]:-}")
  echo " layout $layout: ${HTR[$layout]} ($(stat -c %s "${HTR[$layout]}") bytes)"
  printf '  %-44s %10s  %s\n' \
    "7zz e X.htr (outer)" "$m_x1" "" \
    "7zz e X (inner)" "$m_x2" "" \
    "ref_decode params+settings" "$m_loop" "" \
    "histconv -src X.his (database-road export)" "$m_db" "" \
    "sum of references" "$m_refs" "" \
    "floor: the two extractions alone" "$m_floor" "$(ratio "$m_floor" "$m_refs") of the references"
  for kind in whole save_his; do
    [ -n "${T[$layout/$kind]:-}" ] || continue
    m_t=$(med "${T[$layout/$kind]}")
    label="histconv -src X.htr"; [ $kind = save_his ] && label="histconv -src X.htr --save_his"
    goal=0.6; [ $kind = save_his ] && goal=1.0
    printf '  %-44s %10s  %s\n' "$label" "$m_t" \
      "ratio $(ratio "$m_t" "$m_refs") (goal <= $goal), to the floor $(ratio "$m_t" "$m_floor") (aim <= 1.5), $(rate "$RECORDS" "$m_t") records/s"
    peak_disk=$(maxof "${D[$layout/$kind]}")
    m_c=$(med "${C[$layout/$kind]}")
    printf '  %-44s %10s  %s\n' "  processor time (user + system)" "$m_c" \
      "to the references' $(med "${CREFS[$layout]:-}") s: $(ratio "$m_c" "$(med "${CREFS[$layout]:-}")"), to the floor's $(med "${CFLOOR[$layout]:-}") s: $(ratio "$m_c" "$(med "${CFLOOR[$layout]:-}")")"
    printf '  %-44s %10s  %s\n' "  peak memory (MB), peak workspace (bytes)" "$(mb "$(med "${M[$layout/$kind]}")")" \
      "$peak_disk = $(times_parhist "$peak_disk") x X.parhist (goal <= 1.2)"
  done
  if [ -n "$BASELINE" ]; then
    m_based=$(med "${BASED[$layout]:-}")
    printf '  %-44s %10s  %s\n' "baseline -src X.htr (whole archive run)" "$m_based" \
      "ratio $(ratio "$m_based" "$m_refs"); this build / baseline $(ratio "$(med "${T[$layout/whole]:-}")" "$m_based")"
  fi
done
m_build=$(median "${build[@]}"); m_refp=$(median "${refparams[@]}")
printf '  %-44s %10s  %s\n' \
  "ref_decode params" "$m_refp" "$(rate "$RECORDS" "$m_refp") records/s" \
  "ImportParhist (build_bench params)" "$m_build" "ratio $(ratio "$m_build" "$m_refp") (goal <= 1.0), $(rate "$RECORDS" "$m_build") records/s"
echo "  load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "log: $LOG"
