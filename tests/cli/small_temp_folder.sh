#!/bin/sh
# The archive road with the temporary folder on a small file system of its own (a 170 MiB
# tmpfs, mounted in a mount namespace of the test's own), run as a user runs it:
#   small_temp_folder.sh HISTCONV
# The inner archive (80 MiB) holds a parameter history of 100 MiB that packs into next to
# nothing, then a settings history of 80 MiB that does not pack: the space of the settings
# history in the inner archive does not come back while the parameter history is written.
# The run stops with the low-space line and exit code 252 before the file system is full,
# as it does when the inner archive is kept (a source "X.xml.htr"). Needs root (for the
# mount), unshare and 7zz; skips, saying why, where the machine does not allow it.
set -eu
histconv=$1
skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "not root: no file system of its own can be mounted"
command -v unshare >/dev/null 2>&1 || skip "no unshare here"
command -v 7zz >/dev/null 2>&1 || skip "no 7zz here to make the archive"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir t
unshare -m sh -c 'mount -t tmpfs -o size=1m tmpfs t' >/dev/null 2>&1 ||
  skip "this machine mounts no tmpfs in a mount namespace of the test's own"

head -c 100M /dev/zero >a.parhist
head -c 80M /dev/urandom >b.sethist
7zz a -t7z -mx=1 X.7z a.parhist b.sethist >/dev/null
rm a.parhist b.sethist
mv X.7z X
7zz a -tzip -mx=0 X.htr X >/dev/null
mv X X.xml
7zz a -tzip -mx=0 X.xml.htr X.xml >/dev/null
rm X.xml

failed=0
for source in X.htr X.xml.htr; do
  status=0
  unshare -m sh -c 'mount -t tmpfs -o size=170m tmpfs t &&
    TMPDIR="$PWD/t" exec "$0" -src "$PWD/$1" -out "$PWD/o.xml"' "$histconv" "$source" \
    >out.txt 2>&1 || status=$?
  if [ "$status" != 252 ] ||
    ! grep -q "распаковка остановлена на a.parhist: свободного места в .* осталось бы меньше 64 МиБ" out.txt ||
    grep -q "нет свободного места" out.txt; then
    echo "$source: exit code $status, not 252 with the low-space line:"
    cat out.txt
    failed=1
  fi
done
exit "$failed"
