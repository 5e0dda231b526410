#!/usr/bin/env bash
# Writes the seed corpora of the fuzz harnesses (tests/fuzz/corpus/<harness>/) from the
# project's generators: histgen (dictionary export XML, binary histories, history archives)
# and make_his (history databases); the viewer's from the requests its page makes and the
# scratch files histview writes for a history of make_his.
#
#   tests/fuzz/make_corpus.sh BUILD_DIR
#
# Seeds stay small (a few records, few parameters) so that mutations reach every field.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
corpus="$root/tests/fuzz/corpus"
tmp="$(mktemp -d)"; trap 'rm -rf "$tmp"' EXIT
rm -rf "$corpus"
mkdir -p "$corpus"/fuzz_{decoders,dictionary,unpack,export,viewer_requests,viewer_scratch}

u8() { printf "\\x$(printf %02x "$1")"; }
u16() { u8 $(($1 & 255)); u8 $((($1 >> 8) & 255)); }
u32() { u16 $(($1 & 65535)); u16 $((($1 >> 16) & 65535)); }

# The dictionary rows of a dictionary export XML section as "ID Degree" lines.
rows() {
  sed -n "/<$2>/,/<\/$2>/p" "$1" | grep -o '<item [^>]*>' |
    sed -E 's/.* ID="([0-9-]+)".* Degree="([0-9-]+)".*/\1 \2/'
}

# One error history record: ID, time stamp, ParNum (16 bits), NewPar.
erhist_record() { u32 "$1"; u32 "$2"; u16 "$3"; u32 "$4"; }

# Decoder inputs: header, dictionaries, then the histories (see fuzz_decoders.cc).
decoder_seed() {   # name base degree_switch service_rows
  local xml="$tmp/$2.xml" par="$tmp/$2.parhist" set="$tmp/$2.sethist"
  local params settings start
  params="$(rows "$xml" params_dictionary)"; settings="$(rows "$xml" settings_dictionary)"
  start=$(od -An -tu4 -j4 -N4 "$par" | tr -d ' ')
  {
    u8 "$3"; u8 "$(wc -l <<<"$params")"; u8 "$(wc -l <<<"$settings")"; u8 "$4"
    while read -r id degree; do u8 "$id"; u8 "$degree"; done <<<"$params"
    while read -r id degree; do u8 "$id"; u8 "$degree"; done <<<"$settings"
    u16 "$(stat -c %s "$par")"; u16 "$(stat -c %s "$set")"
    cat "$par" "$set"
    erhist_record 1 $((start + 30)) 2 55
    erhist_record 2 $((start + 90)) 3 -7
    erhist_record 3 $((start + 95)) 2 0
  } >"$corpus/fuzz_decoders/$1"
}

gen() { "$build/histgen" -out "$tmp" -keep-inner "$@" >/dev/null; }
gen -name small -records 3 -params 4 -settings 5 -exported 2 -setrecords 2 -seed 1
gen -name nodeg -records 2 -params 3 -settings 6 -exported 1 -setrecords 1 -seed 2 -degree off
gen -name cp -records 2 -params 3 -settings 5 -exported 2 -setrecords 1 -seed 3 \
  -encoding windows-1251 -format zip

decoder_seed small small 2 4
decoder_seed nodeg nodeg 1 6
decoder_seed few-service small 2 2

cp "$tmp/small.xml" "$corpus/fuzz_dictionary/utf8.xml"
cp "$tmp/cp.xml" "$corpus/fuzz_dictionary/windows-1251.xml"
cat >"$corpus/fuzz_dictionary/edges.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<x:root xmlns:x="urn:x"><x:ormelia/><params_dictionary><item ID="1" Name="a&amp;&#x44;" Degree="1"/>
<item id="2" Title='q"&apos;'></item></params_dictionary><status><item ID="1"/></status>
<chart/><item ID="9"/><ormelia><item Name="w" dic="0" id_dictionary="1"/></ormelia></x:root>
XML

cp "$tmp/small.htr" "$corpus/fuzz_unpack/7z.htr"
# Inner archives in 7-Zip's own layouts, in a stored zip: a BCJ2 folder a file (the reader
# skips each main stream and comes back to it), and a folder a file whose first file has a
# name the workspace keeps for itself (the reader passes over its folder).
inner_7zz() {   # seed switches file...
  local seed="$1" switches="$2"; shift 2
  (cd "$tmp" && rm -f h && 7zz a -t7z $switches h.7z "$@" >/dev/null && mv h.7z h &&
    7zz a -tzip -mx=0 "$corpus/fuzz_unpack/$seed" h >/dev/null)
}
inner_7zz bcj2-folders.htr "-m0=BCJ2 -m1=COPY -m2=COPY -m3=LZMA -ms=off" \
  small.xml small.parhist small.sethist
cp "$tmp/small.sethist" "$tmp/.histconv_owner"
inner_7zz first-passed-over.htr "-mx=1 -ms=off" .histconv_owner small.xml small.parhist small.sethist
mv "$tmp/cp.htr" "$tmp/h.htr"; cp "$tmp/h.htr" "$corpus/fuzz_unpack/zip.htr"
# A tar whose inner archive "h" holds a link, a folder and a name climbing out.
mkdir -p "$tmp/t/sub"
echo x >"$tmp/t/sub/h.xml"; ln -s /etc/passwd "$tmp/t/link"; echo y >"$tmp/t/up"
tar -C "$tmp/t" --transform 's,^up$,../../up,' -cf "$tmp/h" sub link up
tar -C "$tmp" -czf "$corpus/fuzz_unpack/tricks.htr" h
# Renamed: no inner archive "h", but two others (7z.htr above has one, "small").
mkdir -p "$tmp/two"
tar -C "$tmp/t/sub" -cf "$tmp/two/a" h.xml; tar -C "$tmp/t/sub" -cf "$tmp/two/b" h.xml
echo notes >"$tmp/two/readme.txt"
tar -C "$tmp/two" -czf "$corpus/fuzz_unpack/renamed-two.htr" a b readme.txt

mh() { "$build/make_his" --out "$tmp/$1.his" "${@:2}" >/dev/null
       sqlite3 "$tmp/$1.his" "PRAGMA page_size=512; VACUUM;"
       cp "$tmp/$1.his" "$corpus/fuzz_export/$1.his"; }
mh plain --rows 3 --params 6 --exported 2 --seed 1
mh version-fix --rows 2 --params 6 --exported 3 --seed 2 --version 150300000
# Found by fuzzing: a last DTime holding NUL bytes ("2016.10.4\0\0\0 :02:00") once cut the
# default name of the export at the first NUL.
cp "$corpus/fuzz_export/plain.his" "$corpus/fuzz_export/nul-in-last-date.his"
sqlite3 "$corpus/fuzz_export/nul-in-last-date.his" "UPDATE params SET DTime = \
  CAST(X'323031362e31302e34000000203a30323a3030' AS TEXT) WHERE ID = (SELECT max(ID) FROM params);"
# The viewer's requests: those the page made in the browser test
# (scripts/test.d/50-viewer-browser.sh), one of each kind, with the headers the viewer reads,
# the token of fuzz_viewer_requests.cc and the Host of its port (0: not bound).
token=0123456789abcdef0123456789abcdef
seed=0
# METHOD TARGET [HEADERS [BODY]]: HEADERS are printf text, each header ending with \r\n; a
# BODY gets its Content-Length.
request() {
  printf '%s %s HTTP/1.1\r\nHost: 127.0.0.1:0\r\nAccept: */*\r\nConnection: keep-alive\r\n' \
    "$1" "${2//TOKEN/$token}"
  printf "${3:-}"
  [ -z "${4+x}" ] || printf 'Content-Length: %d\r\n' "${#4}"
  printf '\r\n%s' "${4:-}"
}
page() { seed=$((seed + 1)); request "$@" >"$corpus/fuzz_viewer_requests/page-$seed"; }
while read -r method target; do page "$method" "$target"; done <<'REQUESTS'
GET /?token=TOKEN
GET /uPlot.min.css?token=TOKEN
GET /app.css?token=TOKEN
GET /app.js?token=TOKEN
GET /uPlot.iife.min.js?token=TOKEN
GET /api/status?token=TOKEN
GET /api/meta?token=TOKEN
GET /api/catalog?token=TOKEN
GET /api/settings?offset=0&limit=50&token=TOKEN
GET /api/markers?from=1477353600&to=1489353540&limit=1000&token=TOKEN
GET /api/series?from=1477353600&to=1489353540&points=976&keys=p2%2Cp3%2Cp4%2Cp5%2Cp11%2Cp12&token=TOKEN
GET /api/grid?from=1477353600&to=1489353540&offset=0&limit=100&token=TOKEN
GET /
GET /api/series?from=1477353660&to=1477353660&points=1&keys=p2%2Cp3%2Cp4%2Cp5%2Cp11%2Cp12&token=TOKEN
GET /api/window?from=25.10.2016+06%3A00&to=25.10.2016+07%3A00&token=TOKEN
GET /api/window?from=2016.10.26_00-00-00&to=26.10.2016+06%3A00&token=TOKEN
GET /api/window?from=%D0%B2%D1%87%D0%B5%D1%80%D0%B0&to=26.10.2016+06%3A00%3A00&token=TOKEN
GET /api/csv?from=1477440000&to=1477461600&keys=p2%2Cp3%2Cp4%2Cp5%2Cp11%2Cp12&token=TOKEN
GET /api/series?from=1477353600&to=1477713540&points=1026&keys=p2%2Cp3%2Cp4%2Cp5%2Ce2%2Ce3%2Ce4%2Ce5%2Cp11%2Cp12%2Ce11%2Ce12&token=TOKEN
GET /api/series?from=1477353600&to=1477713540&points=1026&keys=p2%2Cp3%2Cp4%2Ce2%2Ce3%2Ce4&token=TOKEN
GET /api/series?from=1477353600&to=1477526340&points=976&keys=p3%2Cp6%2Cp9%2Cp12%2Cp15%2Cp18%2Cp22%2Cp25%2Cp28%2Cp31%2Cp34%2Cp37&token=TOKEN
REQUESTS
page POST '/api/close?token=TOKEN' 'Origin: http://127.0.0.1:0\r\n' ''
# What the page does not send but the viewer reads: the token as a header, a HEAD, ranges
# of a file, bodies (a form, JSON, chunks, one announced by Expect), and a connection that
# exports a window, downloads both files and asks for a part of one. Found by fuzzing: the
# ranges of a request cut any answer, refusals too, and files past their ends (now every
# answer is whole).
extra() { local name="$1"; shift; request "$@" >"$corpus/fuzz_viewer_requests/$name"; }
extra token-header GET /api/meta "X-Histview-Token: $token\r\n"
extra head HEAD /app.js?token=TOKEN
extra range GET /app.css?token=TOKEN 'Range: bytes=0-9,20-\r\n'
extra form-body POST /api/export?token=TOKEN \
  'Content-Type: application/x-www-form-urlencoded\r\n' 'from=1477353600&to=1477360800&x'
extra json-body POST /api/export?token=TOKEN 'Content-Type: application/json\r\n' \
  '{"from":1477353600,"to":"1477360800"}'
extra chunked-body POST /api/close?token=TOKEN \
  'Transfer-Encoding: chunked\r\n\r\n4\r\nfrom\r\n0\r\n'
extra expect-body POST /api/export?token=TOKEN 'Expect: 100-continue\r\n' '{}'
{
  request POST "/api/export?from=1477353600&to=1477360800&token=TOKEN" '' ''
  request GET "/api/download?id=0&token=TOKEN"
  request GET "/api/download?id=1&token=TOKEN" 'Range: bytes=10-40\r\n'
  request GET "/api/grid?from=1477371600&to=1477375200&offset=3&limit=5&token=TOKEN"
} >"$corpus/fuzz_viewer_requests/export-download"

# The viewer's scratch files: histview's own, as it writes them on its opening pass over the
# history fuzz_viewer_scratch.cc makes at its start (the index of params, the values and
# summary of the first column the page shows), each behind the byte that tells the harness
# which file it is (0, 1, 2) and what to ask of it (the byte divided by 3: 0 the whole
# history at 1000 pixels, 10 ten minutes in its middle at one pixel).
mkdir -p "$tmp/view"
"$build/make_his" --out "$tmp/view.his" --rows 1500 --params 12 --exported 4 --charts >/dev/null
TMPDIR="$tmp/view" "$build/histview" --no-browser "$tmp/view.his" >"$tmp/view.url" &
viewer=$!
trap 'kill "$viewer" 2>/dev/null || true; rm -rf "$tmp"' EXIT
until [ -s "$tmp/view.url" ]; do sleep 0.1; done
url="$(head -n 1 "$tmp/view.url")"; api="${url%%/\?token=*}/api"; key="${url##*token=}"
until curl -sf "$api/status?token=$key" | grep -q '"ready":true'; do sleep 0.1; done
view="$(echo "$tmp"/view/temp_histview_*)"
values=("$view"/params_*.values)
values="${values[0]}"
for q in 0 10; do
  { u8 $((3 * q)); cat "$view"/params_index_*; } >"$corpus/fuzz_viewer_scratch/index-$q"
  { u8 $((3 * q + 1)); cat "$values"; } >"$corpus/fuzz_viewer_scratch/values-$q"
  { u8 $((3 * q + 2)); cat "${values%.values}.summary"; } >"$corpus/fuzz_viewer_scratch/summary-$q"
done
curl -sf --data '' "$api/close?token=$key" >/dev/null
wait "$viewer"
# Two findings: the index's last time changed to the largest number overflowed the window's
# arithmetic (now it is damage); and, slow rather than wrong, row ids of two periods
# interleaved as a clock set back leaves them once stepped over a whole period per row.
index="$corpus/fuzz_viewer_scratch/index-0"
{ head -c $(($(stat -c %s "$index") - 16)) "$index"; printf '\xff\xff\xff\xff\xff\xff\xff\x7f'
  tail -c 8 "$index"; } >"$corpus/fuzz_viewer_scratch/index-last-time-largest"
# An unsigned 64-bit number, little-endian.
u64() { local h i; printf -v h '%016x' "$1"; for i in 14 12 10 8 6 4 2 0; do printf "\\x${h:i:2}"; done; }
k=0
{ u8 0
  while read -r time _; do
    u64 "$time"; u64 $((k % 2 ? 750 + k / 2 + 1 : k / 2 + 1)); k=$((k + 1))
  done < <(od -An -v -tu8 -j1 -w16 "$index")
} >"$corpus/fuzz_viewer_scratch/index-periods-interleaved"
du -sh "$corpus"/*
