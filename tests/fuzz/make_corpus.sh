#!/usr/bin/env bash
# Writes the seed corpora of the fuzz harnesses (tests/fuzz/corpus/<harness>/) from the
# project's generators: histgen (dictionary export XML, binary histories, history archives)
# and make_his (history databases).
#
#   tests/fuzz/make_corpus.sh BUILD_DIR
#
# Seeds stay small (a few records, few parameters) so that mutations reach every field.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
corpus="$root/tests/fuzz/corpus"
tmp="$(mktemp -d)"; trap 'rm -rf "$tmp"' EXIT
rm -rf "$corpus"; mkdir -p "$corpus"/{fuzz_decoders,fuzz_dictionary,fuzz_unpack,fuzz_export}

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
du -sh "$corpus"/*
