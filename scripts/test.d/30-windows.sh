#!/usr/bin/env bash
# The Windows programs: cross-compiles histconv.exe and histbatch.exe, checks that they need no
# DLL beyond Windows' own, and converts the bundled samples under wine: the export XML and the
# report must equal the Linux program's (build/histconv, built by scripts/build.sh). Then
# histbatch.exe converts a mixed folder with Cyrillic names: the same outputs and the same
# table of outcomes as build/histbatch's, and a second run skips every converted file.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build-windows.sh histconv histbatch
scripts/windows-imports.sh build-win/histconv.exe build-win/histbatch.exe

. scripts/wine-env.sh
smoke=build-win/smoke
rm -rf "$smoke" && mkdir -p "$smoke"
for src in examples/sample.his examples/sample.htr; do
  name=$(basename "$src")
  mkdir -p "$smoke/linux/$name" "$smoke/windows/$name"
  ./build/histconv -src "$src" -out "$smoke/linux/$name/" -rept "$smoke/linux/$name/report.txt" >/dev/null
  "$wine" build-win/histconv.exe -src "$src" -out "$smoke/windows/$name/" \
    -rept "$smoke/windows/$name/report.txt" </dev/null >/dev/null
done
diff -r "$smoke/linux" "$smoke/windows"
echo "histconv.exe under wine: the samples convert as on Linux"

# A mixed folder: good files in a Cyrillic folder with blanks, a file that is no archive, a name
# in capitals, a text file.
fleet="$smoke/флот"
mkdir -p "$fleet/Куст 12"
cp examples/sample.his "$fleet/a.his"
cp examples/sample.htr "$fleet/Куст 12/sample.htr"
cp examples/sample.his "$fleet/Куст 12/скв 345.his"
echo "not an archive" >"$fleet/broken.htr"
cp examples/sample.htr "$fleet/B.HTR"
echo "notes" >"$fleet/notes.txt"
status=0
./build/histbatch --out "$smoke/batch-linux" "$fleet" >/dev/null || status=$?
[ "$status" -eq 2 ] || { echo "histbatch: exit $status, expected 2" >&2; exit 1; }
status=0
"$wine" build-win/histbatch.exe --out "$smoke/batch-windows" "$fleet" </dev/null >"$smoke/batch-windows.txt" || status=$?
[ "$status" -eq 2 ] || { echo "histbatch.exe: exit $status, expected 2" >&2; cat "$smoke/batch-windows.txt" >&2; exit 1; }
# Exports and reports alike; the table alike but for the times, durations and the machine's
# paths (the folders given, the temporary folder in a cause).
diff -r -x '*.log' -x 'summary.*' -x '*.jsonl' -x .histbatch "$smoke/batch-linux" "$smoke/batch-windows"
table() {
  grep -Ev '"(mtime|generated|seconds|sourceArgument|cause)":' "$1/summary.json"
}
diff <(table "$smoke/batch-linux") <(table "$smoke/batch-windows")
"$wine" build-win/histbatch.exe --out "$smoke/batch-windows" "$fleet" </dev/null >"$smoke/batch-again.txt" || true
grep -q "Пропущено уже преобразованных из тех же файлов: 3" "$smoke/batch-again.txt" ||
  { echo "histbatch.exe: the second run did not skip the converted files" >&2; cat "$smoke/batch-again.txt" >&2; exit 1; }
echo "histbatch.exe under wine: a mixed folder converts as on Linux, and a second run skips what is done"
