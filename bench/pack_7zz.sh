#!/usr/bin/env bash
# Packs an unpacked history into a history archive the way a station does: 7-Zip's own
# `7zz a` with its default settings, first the inner archive (named like the history, no
# extension) from the dictionary export XML and the binary histories, then the .htr around it.
# 7-Zip orders the files of a solid archive by extension, so the parameter history comes
# first and the dictionary export XML last (tools/histgen writes the dictionary first).
#
# Usage: bench/pack_7zz.sh FOLDER NAME OUT.htr
#   FOLDER holds NAME.xml, NAME.parhist, NAME.sethist (and NAME.erhist when there is one).
# Environment: LEVEL (7-Zip's -mx, unset: its default, as a station packs).
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 FOLDER NAME OUT.htr" >&2; exit 2; }
folder=$1 name=$2 out=$3
command -v 7zz >/dev/null || { echo "pack_7zz: 7zz not found (Debian package 7zip)" >&2; exit 1; }
case $out in /*) ;; *) out=$PWD/$out ;; esac
stage=$(mktemp -d "${TMPDIR:-/tmp}/pack7zz.XXXXXX")
trap 'rm -rf "$stage"' EXIT
level=()
[ -n "${LEVEL:-}" ] && level=(-mx="$LEVEL")
files=()
for ext in xml parhist sethist erhist; do
  [ -f "$folder/$name.$ext" ] && files+=("$name.$ext")
done
# 7-Zip gives a name without an extension its own ".7z": packed under that and renamed.
(cd "$folder" && 7zz a -t7z "${level[@]}" "$stage/$name.7z" "${files[@]}" >/dev/null)
mv "$stage/$name.7z" "$stage/$name"
rm -f "$out"
(cd "$stage" && 7zz a -t7z "${level[@]}" "$out" "$name" >/dev/null)
