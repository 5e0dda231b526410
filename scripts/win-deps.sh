#!/usr/bin/env bash
# Builds the libraries of the Windows program as static mingw-w64 libraries into a prefix and
# prints the prefix's path (the only line on stdout; progress goes to stderr).
#
#   sqlite3, libxml2, libarchive, liblzma (xz-utils), bzip2: Debian's source packages, at the
#       versions pinned below (apt-get source; a deb-src entry is added when apt has none);
#   cpp-httplib and nlohmann-json (the viewer's web server and JSON; header-only): Debian's
#       source packages too: upstream's single httplib.h (Debian's own binary package ships it
#       split into a compiled library built for the build machine, unusable here) and the
#       installed headers and CMake package of nlohmann-json;
#   zlib: Debian's libz-mingw-w64-dev (its static libz.a);
#   GoogleTest and GoogleMock: the sources that libgtest-dev installs in /usr/src/googletest.
#
# The prefix is $HISTCONV_WIN_DEPS/<key> (default ~/.cache/histconv/win-deps), where the key
# hashes this script, the toolchain file, the source versions and the compiler's version, so
# every worktree and every later run reuses it. It is built in a scratch folder and renamed
# into place when complete: a killed or concurrent run never leaves half a prefix behind.
set -euo pipefail
self=$(readlink -f "$0")
root=$(dirname "$(dirname "$self")")

# Source package versions served by Debian 12 (bookworm, bookworm-security).
pins=(
  sqlite3=3.40.1-2+deb12u2
  libxml2=2.9.14+dfsg-1.3~deb12u6
  libarchive=3.6.2-1+deb12u5
  xz-utils=5.4.1-1+deb12u2
  bzip2=1.0.8-5
  cpp-httplib=0.11.4+ds-1+deb12u1
  nlohmann-json3=3.11.2-2
)
host=x86_64-w64-mingw32
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
jobs=${HISTCONV_JOBS:-2}
cache=${HISTCONV_WIN_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/histconv/win-deps}

say() { echo "win-deps: $*" >&2; }

key_of() {  # key_of <pkg=version>...
  {
    cat "$self" "$root/cmake/mingw-w64.cmake"
    printf '%s\n' "$@"
    $CC --version | head -n1
    dpkg-query -W -f='${Package} ${Version}\n' libz-mingw-w64-dev libgtest-dev mingw-w64-x86-64-dev
  } | sha256sum | cut -c1-16
}

key=$(key_of "${pins[@]}")
if [ -f "$cache/$key/.complete" ]; then
  echo "$cache/$key"; exit 0
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# apt-get source needs deb-src entries: mirror the machine's Debian entries when it has none.
ensure_deb_src() {
  [ -n "$(apt-cache showsrc bzip2 2>/dev/null)" ] && return 0
  local list=/etc/apt/sources.list.d/histconv-deb-src.sources
  say "adding deb-src entries ($list)"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources
  elif grep -qs '^deb ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | awk '{print "Types: deb-src\nURIs: " $2 "\nSuites: " $3 "\nComponents: main\n"}'
  else
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n'
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
  fi | $sudo tee "$list" >/dev/null
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -q >&2
}

mkdir -p "$cache"
work=$(mktemp -d "$cache/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/build.log
run() {  # run <what> <command>...: output into the log, shown only on failure
  say "$1"; shift
  if ! "$@" >>"$log" 2>&1; then
    tail -n 60 "$log" >&2
    say "failed: $*"; exit 1
  fi
}

ensure_deb_src
mkdir -p "$work/src"
cd "$work/src"
# Unprivileged download even as root (the _apt user cannot write into a private folder).
apt_src=(apt-get -q -o APT::Sandbox::User=root source)
versions=()
for pin in "${pins[@]}"; do
  if "${apt_src[@]}" "$pin" >>"$log" 2>&1; then
    versions+=("$pin")
  else
    # An older point release may have left the archive: take the version it serves now.
    pkg=${pin%%=*}
    say "$pin is not served any more; using the current $pkg source"
    run "apt-get source $pkg" "${apt_src[@]}" "$pkg"
    versions+=("$pkg=$(dpkg-parsechangelog -l "$(ls -d "$work"/src/"$pkg"-*/)"debian/changelog -S Version)")
  fi
done
key=$(key_of "${versions[@]}")
prefix=$cache/$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"; exit 0
fi
stage=$work/stage
dest=$stage$prefix   # make install DESTDIR=$stage: files carry the final prefix in .pc files
src() { ls -d "$work/src/$1"-*/ | head -n1; }
export PKG_CONFIG_LIBDIR="$dest/lib/pkgconfig:/usr/$host/lib/pkgconfig" PKG_CONFIG_PATH=

# cpp-httplib: the single header as released (Debian's patches applied by apt-get source). On
# Windows it needs Winsock; without TLS support nothing else.
mkdir -p "$dest/lib/pkgconfig" "$dest/include"
cd "$(src cpp-httplib)"
httplib_version=$(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"$/\1/p' httplib.h)
[ -n "$httplib_version" ] || { say "no CPPHTTPLIB_VERSION in httplib.h"; exit 1; }
cp httplib.h "$dest/include/"
cat >"$dest/lib/pkgconfig/cpp-httplib.pc" <<EOF
prefix=$prefix
includedir=\${prefix}/include
Name: cpp-httplib
Description: A C++ header-only HTTP/HTTPS server and client library
Version: $httplib_version
Libs: -lws2_32
Cflags: -I\${includedir}
EOF

# nlohmann-json: headers and its CMake package (find_package(nlohmann_json)); nothing to compile.
run "nlohmann-json: configure" cmake -S "$(src nlohmann-json3)" -B "$work/json" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DJSON_BuildTests=OFF -DJSON_Install=ON
run "nlohmann-json: install" env DESTDIR="$stage" cmake --install "$work/json"

# bzip2: a plain makefile; the library's objects only. BZ_EXPORT gives bzlib.h's ordinary
# declarations on Windows (without it they become pointers for loading a DLL by hand).
cd "$(src bzip2)"
bzcflags=(-O2 -D_FILE_OFFSET_BITS=64 -DBZ_EXPORT)
for f in blocksort huffman crctable randtable compress decompress bzlib; do
  run "bzip2: $f.c" $CC "${bzcflags[@]}" -c $f.c -o $f.o
done
mkdir -p "$dest/lib/pkgconfig" "$dest/include"
run "bzip2: libbz2.a" $AR rcs "$dest/lib/libbz2.a" blocksort.o huffman.o crctable.o randtable.o compress.o decompress.o bzlib.o
cp bzlib.h "$dest/include/"
cat >"$dest/lib/pkgconfig/bzip2.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: bzip2
Description: Lossless, block-sorting data compression library
Version: 1.0.8
Libs: -L\${libdir} -lbz2
Cflags: -I\${includedir} -DBZ_EXPORT
EOF

# liblzma (xz-utils): the library only.
cd "$(src xz-utils)"
mkdir _win && cd _win
run "xz-utils: configure" ../configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
  --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links \
  --disable-scripts --disable-doc --disable-nls --enable-threads=vista
run "xz-utils: make" make -j"$jobs"
run "xz-utils: install" make install DESTDIR="$stage"

# sqlite3: the amalgamation is generated by the source tree's own tools, run on this machine
# (gcc, tclsh); then it is compiled for Windows.
cd "$(src sqlite3)"
mkdir _amalg && cd _amalg
run "sqlite3: configure (amalgamation tools)" env -u CC -u CXX -u AR -u RANLIB ../configure
run "sqlite3: sqlite3.c" make sqlite3.c
sqlite_version=$(cat ../VERSION)
run "sqlite3: compile" $CC -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION=1 \
  -DSQLITE_ENABLE_COLUMN_METADATA=1 -c sqlite3.c -o sqlite3.o
run "sqlite3: libsqlite3.a" $AR rcs "$dest/lib/libsqlite3.a" sqlite3.o
cp sqlite3.h sqlite3ext.h "$dest/include/"
cat >"$dest/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine
Version: $sqlite_version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF

# libxml2: Debian's patches touch Makefile.am, so the build files are regenerated. No iconv:
# the program registers its own windows-1251 handler. No network, no compression readers.
cd "$(src libxml2)"
run "libxml2: autoreconf" autoreconf -fi
mkdir _win && cd _win
run "libxml2: configure" ../configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
  --without-python --without-iconv --without-icu --without-http --without-ftp --without-lzma \
  --without-zlib --without-modules --without-debug --without-legacy --without-catalog --without-docbook
run "libxml2: make" make -j"$jobs" libxml2.la
run "libxml2: install" make install-libLTLIBRARIES install-pkgconfigDATA DESTDIR="$stage"
run "libxml2: install headers" make -C include install DESTDIR="$stage"

# libarchive: the reading and writing library with zlib, bzip2 and liblzma; everything else off.
cd "$(src libarchive)"
run "libarchive: autoreconf" autoreconf -fi
mkdir _win && cd _win
run "libarchive: configure" ../configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
  --disable-bsdtar --disable-bsdcpio --disable-bsdcat --disable-acl --disable-xattr \
  --with-zlib --with-bz2lib --with-lzma --without-zstd --without-lz4 --without-lzo2 \
  --without-cng --without-mbedtls --without-nettle --without-openssl --without-xml2 \
  --without-expat --without-iconv --without-libb2 \
  CPPFLAGS="-I$dest/include -DBZ_EXPORT -DLZMA_API_STATIC" LDFLAGS="-L$dest/lib"
run "libarchive: make" make -j"$jobs" libarchive.la
run "libarchive: install" make install-libLTLIBRARIES install-includeHEADERS install-pkgconfigDATA DESTDIR="$stage"

# GoogleTest and GoogleMock for the Windows test program.
run "googletest: configure" cmake -S /usr/src/googletest -B "$work/gtest" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=ON
run "googletest: build" cmake --build "$work/gtest" -j"$jobs"
run "googletest: install" env DESTDIR="$stage" cmake --install "$work/gtest"

# Licence texts of what goes into the program, for the Windows package.
lic=$dest/share/licenses
mkdir -p "$lic"
cp "$(src sqlite3)debian/copyright" "$lic/sqlite3.txt"
cp "$(src libxml2)Copyright" "$lic/libxml2.txt"
cp "$(src libarchive)COPYING" "$lic/libarchive.txt"
cp "$(src xz-utils)COPYING" "$lic/liblzma.txt"
cp "$(src bzip2)LICENSE" "$lic/bzip2.txt"
cp "$(src cpp-httplib)LICENSE" "$lic/cpp-httplib.txt"
cp "$(src nlohmann-json3)LICENSE.MIT" "$lic/nlohmann-json.txt"
# zlib's licence is the notice at the top of zlib.h; the compiler's runtimes (libgcc, libstdc++,
# the mingw-w64 CRT, winpthreads) come with their Debian copyright files.
sed -n '/^  Copyright (C)/,/^\*\//p' /usr/$host/include/zlib.h | sed '$d' >"$lic/zlib.txt"
for pair in g++-mingw-w64-x86-64-posix:gcc-runtime mingw-w64-common:mingw-w64-runtime-and-winpthreads; do
  f=/usr/share/doc/${pair%%:*}/copyright
  if [ -f "$f" ]; then cp "$f" "$lic/${pair#*:}.txt"; else say "warning: $f is missing"; fi
done
printf '%s\n' "${versions[@]}" >"$dest/share/source-versions.txt"

find "$dest" -name '*.la' -delete
touch "$dest/.complete"
# Into place in one rename; a concurrent run that got there first wins and ours is dropped.
if mv -T "$dest" "$prefix" 2>/dev/null; then
  say "built $prefix"
else
  say "another run built $prefix first"
fi
[ -f "$prefix/.complete" ] || { say "no complete prefix at $prefix"; exit 1; }
echo "$prefix"
