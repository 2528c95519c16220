#!/usr/bin/env bash
# Builds the outside C libraries from Debian source packages for both Windows targets, into a cache
# outside the clone keyed by package versions, toolchain and this script. Prints the cache folder.
# Usage: scripts/build-deps.sh   (needs the packages of install-packages.sh)
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
root=${KESTRUNE_DEPS_ROOT:-/var/cache/kestrune-deps}
srcpkgs=(libjpeg-turbo zlib)

key_input() {
  sha256sum "$here/scripts/build-deps.sh" "$here/cmake/mingw-x86_64.cmake" "$here/cmake/mingw-i686.cmake" | cut -d' ' -f1
  for p in "${srcpkgs[@]}"; do apt-cache showsrc "$p" | awk '/^Version:/{print $2; exit}'; done
  dpkg-query -W gcc-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix nasm cmake 2>/dev/null
}
key=$(key_input | sha256sum | cut -c1-16)
dest=$root/$key
if [ -f "$dest/.complete" ]; then echo "$dest"; exit 0; fi

mkdir -p "$root"
work=$(mktemp -d "$root/.tmp.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/log

step() { # name, command...: runs in a subshell with -e, output to the log
  local name=$1; shift
  echo "== $name" >>"$log"
  ( set -e; "$@" ) >>"$log" 2>&1 || { echo "build-deps: $name failed; log follows" >&2; tail -n 60 "$log" >&2; exit 1; }
}

srcver() { apt-cache showsrc "$1" | awk '/^Version:/{print $2; exit}'; }

fetch() {
  mkdir -p "$work/src" && cd "$work/src"
  apt-get source --download-only libjpeg-turbo || true
  # The version the cache key names: a newer security build may not be on the mirror.
  apt-get source --download-only "zlib=$(srcver zlib)" || true
  for d in *.dsc; do dpkg-source -x --no-check "$d"; done
}

build_jpeg() { # arch
  local a=$1 p=$work/$1 s
  s=$(ls -d "$work"/src/libjpeg-turbo-*/ | head -n1)
  cmake -S "$s" -B "$work/_build/jpeg-$a" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$a.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$p" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DCMAKE_CROSSCOMPILING_EMULATOR=
  cmake --build "$work/_build/jpeg-$a" -j"$(nproc)"
  cmake --install "$work/_build/jpeg-$a"
}

build_zlib() { # arch: the library alone, compiled directly (the package's own build wants a native host)
  local a=$1 p=$work/$1 s o=$work/_build/zlib-$1 f
  s=$(ls -d "$work"/src/zlib-*/ | head -n1)
  mkdir -p "$o" "$p/lib" "$p/include"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
           uncompr zutil; do
    "$a-w64-mingw32-gcc-posix" -O2 -c "$s/$f.c" -o "$o/$f.o"
  done
  "$a-w64-mingw32-ar" rcs "$p/lib/libz.a" "$o"/*.o
  cp "$s/zlib.h" "$s/zconf.h" "$p/include/"
}

step fetch fetch
step zlib-x86_64 build_zlib x86_64
step zlib-i686 build_zlib i686
step jpeg-x86_64 build_jpeg x86_64 &
j1=$!
step jpeg-i686 build_jpeg i686 &
j2=$!
wait $j1 || exit 1
wait $j2 || exit 1

rm -rf "$work/_build" "$work/src"
touch "$work/.complete"
rm -rf "$dest"
mv "$work" "$dest"
trap - EXIT
echo "$dest"
