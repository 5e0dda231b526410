#!/usr/bin/env bash
# Runs the fuzz harnesses of a fuzzing build (cmake -DHISTCONV_FUZZ=ON with clang).
#
#   tests/fuzz/run.sh BUILD_DIR SECONDS WORK_DIR [HARNESS...]
#
# Each harness (default: all of tests/fuzz/fuzz_*.cc) runs SECONDS on its seed corpus
# tests/fuzz/corpus/<harness>/, two at a time (one per core). New inputs go to
# WORK_DIR/corpus/<harness>/ (the seeds in the repository are only read), the log to
# WORK_DIR/<harness>.log, and a crashing input to WORK_DIR/crash-... . Any sanitizer report,
# crash, leak, time-out or harness check that fails makes the command fail.
# FUZZ_JOBS sets how many harnesses run at once (default 2); FUZZ_NICE a nice level.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"; seconds="$2"; mkdir -p "$3"; work="$(cd "$3" && pwd)"; shift 3
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for src in "$root"/tests/fuzz/fuzz_*.cc; do harnesses+=("$(basename "$src" .cc)"); done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

run_one() {
  local h="$1" seeds="$root/tests/fuzz/corpus/$1" dict=()
  mkdir -p "$work/corpus/$h"
  [ -f "$root/tests/fuzz/$h.dict" ] && dict=(-dict="$root/tests/fuzz/$h.dict")
  nice -n "${FUZZ_NICE:-0}" "$build/tests/fuzz/$h" "${dict[@]}" -max_total_time="$seconds" \
    -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/$h-" \
    "$work/corpus/$h" "$seeds" >"$work/$h.log" 2>&1
}

pids=(); names=(); failed=0
wait_one() {
  local pid="${pids[0]}" name="${names[0]}"
  pids=("${pids[@]:1}"); names=("${names[@]:1}")
  if wait "$pid"; then
    echo "fuzz $name: ok ($(grep -E '^stat::number_of_executed_units' "$work/$name.log" | awk '{print $2}') runs)"
  else
    echo "fuzz $name: FAILED, see $work/$name.log"; tail -n 60 "$work/$name.log"; failed=1
  fi
}
for h in "${harnesses[@]}"; do
  [ -x "$build/tests/fuzz/$h" ] || { echo "no harness $build/tests/fuzz/$h" >&2; exit 2; }
  run_one "$h" & pids+=($!); names+=("$h")
  [ ${#pids[@]} -ge "${FUZZ_JOBS:-2}" ] && wait_one
done
while [ ${#pids[@]} -gt 0 ]; do wait_one; done
exit "$failed"
