#!/usr/bin/env bash
# The loops of the documents (examples/loops/) over a small mixed folder with Cyrillic names:
# every history converted into the mirror of its folder, the report as <name>.report.txt and
# the console output as <name>.log beside it, the extension in capitals and other files left
# alone, one line per file and the tally of exit codes, and the loop's own exit code.
#   tests/examples/loops_test.sh bash HISTCONV          the bash loop on Linux
#   tests/examples/loops_test.sh cmd HISTCONV.EXE       the cmd loop under wine (wine-env.sh)
set -euo pipefail
kind=$1 histconv=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/loops-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ "$kind" = cmd ]; then
  cd "$root" && . scripts/wine-env.sh && cd - >/dev/null
fi
src=$work/истории
mkdir -p "$src/Куст 7/вложенная папка" "$src/пустой"
cp "$root/examples/sample.htr" "$src/Куст 7/"
cp "$root/examples/sample.his" "$src/Куст 7/вложенная папка/"
: >"$src/пустой/пусто.htr"
cp "$root/examples/sample.his" "$src/пустой/ЗАГЛАВНЫЕ.HIS"
echo "не история" >"$src/пустой/заметки.txt"

# run SOURCE OUT: the loop's console output in $work/console.txt, its exit code in $rc.
run() {
  set +e
  case $kind in
    bash) HISTCONV=$histconv bash "$root/examples/loops/histconv_loop.sh" "$1" "$2" >"$work/console.txt" 2>&1 ;;
    cmd)
      (cd "$work" && HISTCONV=$(winepath -w "$histconv" 2>/dev/null || echo "Z:${histconv//\//\\}") \
        "$wine" cmd /c "Z:${root//\//\\}\\examples\\loops\\histconv_loop.cmd" "$(basename "$1")" "$(basename "$2")" \
        </dev/null >"$work/console.txt" 2>&1) ;;
  esac
  rc=$?
  set -e
}
fail() { echo "loops_test ($kind): $*"; echo "-- console:"; cat "$work/console.txt"; exit 1; }

run "$src" "$work/out"
[ "$rc" -eq 2 ] || fail "exit code $rc, not 2 (a file failed)"
out=$work/out
for f in "Куст 7/sample.htr" "Куст 7/вложенная папка/sample.his"; do
  [ -s "$out/$f.report.txt" ] || fail "no report $f.report.txt"
  [ -s "$out/$f.log" ] || fail "no console log $f.log"
  ls "$out/$(dirname "$f")"/*_ЗАРЕЛ_*.xml >/dev/null 2>&1 || fail "no export XML beside $f"
done
[ -s "$out/пустой/пусто.htr.log" ] || fail "no console log of the failed file"
[ ! -e "$out/пустой/ЗАГЛАВНЫЕ.HIS.log" ] || fail "the .HIS file was given to histconv"
[ "$(find "$out" -name '*.log' | wc -l)" -eq 3 ] || fail "not 3 console logs: $(find "$out" -name '*.log')"
# The export of the loop is the export of a single run (of the Linux program: the Windows
# program's exports equal its exports).
single_histconv=$histconv
[ "$kind" = cmd ] && single_histconv=$root/build/histconv
mkdir -p "$work/single"
"$single_histconv" -src "$root/examples/sample.htr" -out "$work/single/" -rept "$work/single/r.txt" >/dev/null 2>&1 || true
single=$(ls "$work/single"/*.xml 2>/dev/null | head -1)
if [ -n "$single" ]; then
  cmp -s "$single" "$out/Куст 7/$(basename "$single")" || fail "the loop's export of sample.htr differs from a single run's"
fi
tr -d '\r' <"$work/console.txt" >"$work/lines.txt"
grep -Eq '^0 .*sample\.htr$' "$work/lines.txt" || fail "no line '0 ... sample.htr'"
grep -Eq '^-4 .*\.htr$' "$work/lines.txt" || fail "no line '-4 ...' for the empty archive"
grep -Eq ' 0: 2$' "$work/lines.txt" || fail "the tally has no '0: 2'"
grep -Eq ' -4: 1$' "$work/lines.txt" || fail "the tally has no '-4: 1'"

# A folder without histories: exit code 3.
mkdir -p "$work/ничего"
run "$work/ничего" "$work/out2"
[ "$rc" -eq 3 ] || fail "exit code $rc for a folder without histories, not 3"
echo "loops_test ($kind): the loop converts the folder, tallies the codes and ends with 2, then 3 on an empty folder"
