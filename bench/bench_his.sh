#!/usr/bin/env bash
# Database-road benchmark: exports a large synthetic history database with histconv and,
# alternately in each round, runs its reading floor (read_floor: SQLite steps the exported
# columns and reads every cell, nothing is formatted or written) and dumps the same columns
# with the sqlite3 shell as CSV; prints the time ratios and histconv's peak memory.
#
#   bench/bench_his.sh            # 200,000 rows x 200 parameters, 40 exported, 3 rounds
#   ROWS=1000000 ROUNDS=3 bench/bench_his.sh
#
# Goals: histconv's whole run <= 1.15 x the reading floor (and <= 0.6 x the sqlite3 CSV
# dump); peak memory < 32 MB.
# Needs GNU time (/usr/bin/time, Debian package "time") and the sqlite3 shell.
set -euo pipefail
cd "$(dirname "$0")/.."

ROWS=${ROWS:-200000}
PARAMS=${PARAMS:-200}
EXPORTED=${EXPORTED:-40}
ROUNDS=${ROUNDS:-3}
WORK=${WORK:-$(mktemp -d /tmp/histconv_bench.XXXXXX)}
mkdir -p "$WORK"
KEEP=${KEEP:-0}

[ -x /usr/bin/time ] || { echo "GNU time is missing: apt-get install time" >&2; exit 2; }
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is missing" >&2; exit 2; }

[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target histconv make_his export_bench read_floor >/dev/null

db="$WORK/bench_${ROWS}x${PARAMS}.his"
if [ ! -f "$db" ]; then
  echo "generating $db ($ROWS rows x $PARAMS parameters, $EXPORTED exported)"
  build/make_his --out "$db" --rows "$ROWS" --params "$PARAMS" --exported "$EXPORTED" --seed 7
fi

# The real tool when its database road works (a probe on the bundled sample); until then
# export_bench, which does what that road does: XmlMaker's Run and MakeReport.
if build/histconv -src examples/sample.his -out "$WORK/probe.xml" -rept "$WORK/probe.txt" \
     >/dev/null 2>&1 && [ -s "$WORK/probe.xml" ]; then
  tool=(build/histconv)
  tool_name="histconv"
else
  tool=(build/export_bench)
  tool_name="export_bench (XmlMaker + MakeReport; histconv cannot export yet)"
fi
rm -f "$WORK/probe.xml" "$WORK/probe.txt"

columns=$(sqlite3 "$db" "SELECT group_concat('p' || id_dictionary, ', ') FROM ormelia WHERE dic = 1;")
query="SELECT DTime, $columns FROM params"

# Warm the page cache so that both sides read the database from memory.
cat "$db" >/dev/null

: > "$WORK/times"
for round in $(seq 1 "$ROUNDS"); do
  /usr/bin/time -f "%e %M" -o "$WORK/t_tool" \
    "${tool[@]}" -src "$db" -out "$WORK/out.xml" -rept "$WORK/report.txt" >/dev/null
  /usr/bin/time -f "%e %M" -o "$WORK/t_floor" build/read_floor "$db" >/dev/null
  /usr/bin/time -f "%e %M" -o "$WORK/t_csv" \
    sh -c 'sqlite3 -csv "$1" "$2" > "$3"' sh "$db" "$query" "$WORK/out.csv"
  read -r t_tool m_tool < "$WORK/t_tool"
  read -r t_floor _ < "$WORK/t_floor"
  read -r t_csv _ < "$WORK/t_csv"
  printf 'round %d: %-10s %6.2f s  %6d KB    read_floor %6.2f s    sqlite3 -csv %6.2f s\n' \
    "$round" "${tool[0]##*/}" "$t_tool" "$m_tool" "$t_floor" "$t_csv"
  echo "$t_tool $m_tool $t_csv $t_floor" >> "$WORK/times"
done

read -r ratio ratio_floor peak rate < <(awk -v rows="$ROWS" '
  { t += $1; c += $3; f += $4; if ($2 > m) m = $2 }
  END { printf "%.3f %.3f %.1f %.0f\n", t / c, t / f, m / 1024, rows * NR / t }' "$WORK/times")
printf '\ntool: %s\n' "$tool_name"
printf 'database: %s (%s MB)\n' "$db" "$(( $(stat -c %s "$db") / 1048576 ))"
printf 'export XML: %s MB, CSV: %s MB\n' "$(( $(stat -c %s "$WORK/out.xml") / 1048576 ))" \
  "$(( $(stat -c %s "$WORK/out.csv") / 1048576 ))"
printf 'time ratio histconv / read_floor: %.2f (goal <= 1.15)\n' "$ratio_floor"
# The machine's speed may change between rounds: the median of the rounds' own ratios.
printf 'median of the rounds'"'"' ratios histconv / read_floor: %s\n' \
  "$(awk '{ print $1 / $4 }' "$WORK/times" | sort -g |
     awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
printf 'time ratio histconv / sqlite3 -csv: %.2f (goal <= 0.60)\n' "$ratio"
printf 'histconv: %s records/s\n' "$rate"
printf 'peak memory: %s MB (goal < 32 MB)\n' "$peak"
printf 'load average at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"

if [ "$KEEP" = 0 ]; then rm -f "$WORK/out.xml" "$WORK/out.csv" "$WORK/report.txt" "$WORK/t_tool" "$WORK/t_floor" "$WORK/t_csv" "$WORK/times"; fi
