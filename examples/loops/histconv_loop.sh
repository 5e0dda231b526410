#!/usr/bin/env bash
# Converts every history (.htr, .his) under a folder with histconv, one file after another:
# the export XML and the report of each file go into the mirror of its folder under OUT_DIR
# (the report as <file name>.report.txt, so that two histories of one well keep theirs), its
# console output into <file name>.log beside them; one line per file with its exit code, and
# at the end how many files ended with each code. histbatch does the same on every core,
# resumes an interrupted run and writes a table of outcomes: this loop is for those who keep
# their own.
#
#   examples/loops/histconv_loop.sh SOURCE_DIR OUT_DIR
#   HISTCONV=/path/to/histconv examples/loops/histconv_loop.sh ...   (default: histconv on PATH)
#
# Ends with 0 when every file ended with 0, 1 when some were converted with damage and none
# failed, 2 when at least one failed (the codes of histbatch).
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 SOURCE_DIR OUT_DIR" >&2
  exit 3
fi
src=${1%/} out=${2%/}
histconv=${HISTCONV:-histconv}
declare -A tally
total=0 damaged=0 failed=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  dir=$out/$(dirname "$rel")
  name=$(basename "$rel")
  mkdir -p "$dir"
  # Redirected output: histconv makes no pauses after its progress lines.
  "$histconv" -src "$file" -out "$dir/" -rept "$dir/$name.report.txt" </dev/null >"$dir/$name.log" 2>&1
  code=$?
  # A POSIX shell sees the low 8 bits of the code: 252 is -4.
  [ "$code" -gt 127 ] && code=$((code - 256))
  tally[$code]=$(( ${tally[$code]:-0} + 1 ))
  total=$((total + 1))
  case $code in
    0) ;;
    1) damaged=$((damaged + 1)) ;;
    *) failed=$((failed + 1)) ;;
  esac
  echo "$code $rel"
done < <(find "$src" -type f \( -name '*.htr' -o -name '*.his' \) -print0 | sort -z)
if [ "$total" -eq 0 ]; then
  echo "в папке $src нет файлов .htr и .his: проверьте путь" >&2
  exit 3
fi
for code in "${!tally[@]}"; do
  echo "код $code: ${tally[$code]}"
done | sort -t' ' -k2,2n
echo "файлов: $total, с повреждениями: $damaged, не преобразовано: $failed"
if [ "$failed" -gt 0 ]; then exit 2; fi
if [ "$damaged" -gt 0 ]; then exit 1; fi
exit 0
