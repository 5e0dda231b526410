#!/usr/bin/env bash
# A fleet's folder on two cores: files per minute of histbatch against the ways a user
# converts a folder without it, and the peak memory of the batch with its children.
#
# The fleet: FILES history archives of RECORDS records x PARAMS parameters, packed by 7-Zip's
# own `7zz a` as a station packs them (bench/pack_7zz.sh: the dictionary export XML last, so
# no building starts before the parameter history is unpacked), and FILES history databases
# of the same size (each the database histconv builds from one of those archives, kept with
# --save_his). DISTINCT different histories are generated; the rest are copies of them.
#
# Every run is pinned to CPUS (taskset; 2 cores, as users have) and measured, alternately in
# each round:
#   loop       examples/loops/histconv_loop.sh: histconv on one file after another
#   parallel   GNU parallel -j2 over the same histconv command lines
#   batch-jN   histbatch --jobs N --out OUT FLEET, for each N of JOBS ("default": no --jobs)
# with its wall time (files per minute) and processor time, and under bench/tree_peak the
# peak memory of the whole process tree (the sum over the batch and its children at once,
# which GNU time cannot give), and GNU time's largest single process.
#
# Usage: bench/bench_batch.sh          (from anywhere; builds what it needs in $BUILD)
# Environment: FILES (40 of each kind) RECORDS (50000) PARAMS (200) SETTINGS (100)
#              EXPORTED (30) DISTINCT (4) ROUNDS (3) CPUS (0,1) JOBS ("1 2 3 default")
#              BUILD (build) WORK ($BUILD/bench-batch) RUNS ("loop parallel batch")
# Goals: histbatch at its default >= 1.5 x the loop's files per minute and >= GNU parallel's;
# the tree's peak < 200 MB.
set -uo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
ROOT=$PWD
FILES=${FILES:-40}
RECORDS=${RECORDS:-50000}
PARAMS=${PARAMS:-200}
SETTINGS=${SETTINGS:-100}
EXPORTED=${EXPORTED:-30}
DISTINCT=${DISTINCT:-4}
ROUNDS=${ROUNDS:-3}
CPUS=${CPUS:-0,1}
JOBS=${JOBS:-1 2 3 default}
RUNS=${RUNS:-loop parallel batch}
BUILD=${BUILD:-build}
WORK=${WORK:-$BUILD/bench-batch}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
case $WORK in /*) ;; *) WORK=$ROOT/$WORK ;; esac
LOG=$WORK/bench.log

die() { echo "bench_batch: $*" >&2; exit 1; }
command -v 7zz >/dev/null || die "7zz not found (Debian package 7zip)"
command -v taskset >/dev/null || die "taskset not found (Debian package util-linux)"
[ -x /usr/bin/time ] || die "/usr/bin/time not found (Debian package time)"
case " $RUNS " in *" parallel "*)
  command -v parallel >/dev/null || die "GNU parallel not found (Debian package parallel)" ;;
esac

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null || die "cmake configure failed"
TARGETS=(histconv histgen tree_peak)
case " $RUNS " in *" batch "*) TARGETS+=(histbatch) ;; esac
cmake --build "$BUILD" -j2 --target "${TARGETS[@]}" >/dev/null || die "build failed"
HISTCONV=$BUILD/histconv HISTBATCH=$BUILD/histbatch TREE_PEAK=$BUILD/tree_peak

mkdir -p "$WORK"
: >"$LOG"
# histconv's workspaces go under the benchmark's own folder.
export TMPDIR=$WORK/tmp
mkdir -p "$TMPDIR"
span() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

ncpus=$(awk -F, '{ print NF }' <<<"$CPUS")
echo "== a fleet on $ncpus cores ($CPUS): $FILES archives + $FILES databases of $RECORDS records x $PARAMS parameters ($DISTINCT distinct histories), $ROUNDS rounds"
echo "   work folder $WORK; processors online: $(nproc --all); load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# ---- the fleet ----
FLEET=$WORK/fleet
STAMP="$FILES $RECORDS $PARAMS $SETTINGS $EXPORTED $DISTINCT folders"
if [ "$(cat "$FLEET/stamp" 2>/dev/null)" != "$STAMP" ]; then
  rm -rf "$FLEET" "$WORK/gen"
  mkdir -p "$FLEET/htr" "$FLEET/his" "$WORK/gen"
  t0=$EPOCHREALTIME
  for ((s = 1; s <= DISTINCT; s++)); do
    g=$WORK/gen/$s
    "$BUILD/histgen" -out "$g" -name X -records "$RECORDS" -params "$PARAMS" -settings "$SETTINGS" \
      -exported "$EXPORTED" -seed "$s" >>"$LOG" 2>&1 || die "histgen failed (seed $s)"
    rm -f "$g/X.htr"
    "$ROOT/bench/pack_7zz.sh" "$g" X "$g/X.htr" || die "pack_7zz.sh failed (seed $s)"
    # The database histconv builds from that archive.
    "$HISTCONV" -src "$g/X.htr" -out "$g/" -rept "$g/report.txt" --save_his </dev/null >>"$LOG" 2>&1 &&
      [ -s "$g/X.his" ] || die "histconv --save_his kept no database (seed $s)"
  done
  # A folder per file: an archive keeps the name it was packed under (its inner archive is
  # named after it), and copies of one history export under one name.
  for ((i = 1; i <= FILES; i++)); do
    s=$(( (i - 1) % DISTINCT + 1 ))
    printf -v n '%02d' "$i"
    mkdir -p "$FLEET/htr/well $n" "$FLEET/his/well $n"
    cp "$WORK/gen/$s/X.htr" "$FLEET/htr/well $n/X.htr"
    cp "$WORK/gen/$s/X.his" "$FLEET/his/well $n/X.his"
  done
  echo "$STAMP" >"$FLEET/stamp"
  echo "generation: $(span "$t0" "$EPOCHREALTIME") s"
else
  echo "generation: reusing $FLEET"
fi
TOTAL=$(find "$FLEET" -type f \( -name '*.htr' -o -name '*.his' \) | wc -l)
echo "fleet: $TOTAL files, $(du -sh "$FLEET" | cut -f1); an archive $(stat -c %s "$FLEET/htr/well 01/X.htr") bytes, a database $(stat -c %s "$FLEET/his/well 01/X.his") bytes"
# Warm the page cache: every run reads the sources from memory.
cat "$FLEET"/htr/*/X.htr "$FLEET"/his/*/X.his >/dev/null

OUT=$WORK/out
# The commands of each run; each writes its outputs under $OUT.
run_loop() { HISTCONV=$HISTCONV "$ROOT/examples/loops/histconv_loop.sh" "$FLEET" "$OUT"; }
run_parallel() {
  (cd "$FLEET" && find . -type d -printf '%P\n' | while IFS= read -r d; do mkdir -p "$OUT/$d"; done &&
    find . -type f \( -name '*.htr' -o -name '*.his' \) -printf '%P\n' | sort |
      parallel -j2 "$HISTCONV" -src {} -out "$OUT"/{//}/ -rept "$OUT"/{}.report.txt '<' /dev/null '>' "$OUT"/{}.log '2>&1')
}
run_batch() {
  local jobs=$1
  if [ "$jobs" = default ]; then "$HISTBATCH" --out "$OUT" "$FLEET"; else "$HISTBATCH" --jobs "$jobs" --out "$OUT" "$FLEET"; fi
}

# The runs are shell functions, run by a bash under taskset.
export HISTCONV HISTBATCH FLEET OUT ROOT
export -f run_loop run_parallel run_batch

declare -A T C M P S
add() { T[$1]="${T[$1]:-} $2"; C[$1]="${C[$1]:-} $3"; M[$1]="${M[$1]:-} $4"; P[$1]="${P[$1]:-} $5"; S[$1]="${S[$1]:-} $6"; }
# measure NAME COMMAND...: one run on a fresh output folder, checked: every file exported.
measure() {
  local name=$1; shift
  rm -rf "$OUT"; mkdir -p "$OUT"
  echo "-- round $r: $name" >>"$LOG"
  local t0=$EPOCHREALTIME
  "$TREE_PEAK" -o "$WORK/tree.txt" -- /usr/bin/time -f '%U %S %M' -o "$WORK/time.txt" \
    taskset -c "$CPUS" "$@" </dev/null >>"$LOG" 2>&1
  local rc=$? t
  t=$(span "$t0" "$EPOCHREALTIME")
  local xml
  xml=$(find "$OUT" -name '*.xml' | wc -l)
  if [ $rc -ne 0 ] || [ "$xml" -ne "$TOTAL" ]; then
    echo "round $r: $name ended with $rc and exported $xml of $TOTAL files (see $LOG)" | tee -a "$LOG"
    return
  fi
  add "$name" "$t" "$(awk '{ printf "%.3f", $1 + $2 }' "$WORK/time.txt")" \
    "$(sed -n 's/^tree peak RSS (kB): //p' "$WORK/tree.txt")" "$(sed -n 's/^tree peak PSS (kB): //p' "$WORK/tree.txt")" \
    "$(awk '{ print $3 }' "$WORK/time.txt")"
}

NAMES=()
for run in $RUNS; do
  case $run in
    loop | parallel) NAMES+=("$run") ;;
    batch) for j in $JOBS; do NAMES+=("batch-j$j"); done ;;
    *) die "unknown run $run (loop, parallel or batch)" ;;
  esac
done
for ((r = 1; r <= ROUNDS; r++)); do
  # Each round in another order, so that a change of the machine's load hits every run alike.
  order=("${NAMES[@]}")
  [ $((r % 2)) -eq 0 ] && order=($(printf '%s\n' "${NAMES[@]}" | tac))
  for name in "${order[@]}"; do
    case $name in
      loop) measure loop bash -c run_loop ;;
      parallel) measure parallel bash -c run_parallel ;;
      batch-j*) measure "$name" bash -c 'run_batch "$1"' run_batch "${name#batch-j}" ;;
    esac
  done
done

# ---- summary ----
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
maxof() { printf '%s\n' "$@" | sort -g | tail -1; }
# shellcheck disable=SC2086  # the lists are words
med() { [ -z "$1" ] && { echo n/a; return; }; median $1; }
peak() { [ -z "$1" ] && { echo n/a; return; }; awk -v k="$(maxof $1)" 'BEGIN { printf "%.1f", k / 1024 }'; }
fpm() { awk -v n="$TOTAL" -v s="$1" 'BEGIN { if (s == "n/a" || s == 0) print "n/a"; else printf "%.1f", n * 60 / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a" || b == 0) print "n/a"; else printf "%.2f", a / b }'; }
echo
echo "$TOTAL files, median of $ROUNDS rounds on cores $CPUS; memory: the highest peak of the rounds"
printf '  %-18s %9s %9s %9s %13s %13s %13s\n' run "wall s" "files/min" "CPU s" "tree RSS MB" "tree PSS MB" "largest MB"
for name in "${NAMES[@]}"; do
  printf '  %-18s %9s %9s %9s %13s %13s %13s\n' "$name" "$(med "${T[$name]:-}")" "$(fpm "$(med "${T[$name]:-}")")" \
    "$(med "${C[$name]:-}")" "$(peak "${M[$name]:-}")" "$(peak "${P[$name]:-}")" "$(peak "${S[$name]:-}")"
done
echo "  wall time of each round (s):"
for name in "${NAMES[@]}"; do printf '    %-16s%s\n' "$name" "${T[$name]:-}"; done
loop_fpm=$(fpm "$(med "${T[loop]:-}")") par_fpm=$(fpm "$(med "${T[parallel]:-}")")
for name in "${NAMES[@]}"; do
  case $name in batch-j*) ;; *) continue ;; esac
  b=$(fpm "$(med "${T[$name]:-}")")
  echo "  $name: $(ratio "$b" "$loop_fpm") x the loop (goal >= 1.5), $(ratio "$b" "$par_fpm") x GNU parallel -j2 (goal >= 1.0), tree peak $(peak "${M[$name]:-}") MB RSS (goal < 200)"
done
echo "  load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "log: $LOG"
