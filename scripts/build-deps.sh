#!/usr/bin/env bash
# Builds the outside C libraries from Debian source packages for both Windows targets, into a cache
# outside the clone keyed by package versions, toolchain and this script. Prints the cache folder.
# Usage: scripts/build-deps.sh   (needs the packages of install-packages.sh)
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
root=${KESTRUNE_DEPS_ROOT:-/var/cache/kestrune-deps}
srcpkgs=(libjpeg-turbo zlib)
# The audio codecs: the MP3 decoder, the Ogg Vorbis decoder and the LAME encoder with its DLL front end.
codec_srcpkgs=(mpg123 libogg libvorbis lame)
srcpkgs+=("${codec_srcpkgs[@]}")
# WMA: a minimal static FFmpeg (the WMA v2 encoder and decoder, the ASF muxer and demuxer) for Gusperra
# and Gorrimel.
wma_srcpkgs=(ffmpeg)
srcpkgs+=("${wma_srcpkgs[@]}")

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
  apt-get source --download-only libjpeg-turbo "${codec_srcpkgs[@]}" || true
  apt-get source --download-only "${wma_srcpkgs[@]}" || true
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
  # minizip (the zip reader of zlib's contrib folder), for the unzip library.
  mkdir -p "$o/minizip" "$p/include/minizip"
  for f in unzip ioapi; do
    "$a-w64-mingw32-gcc-posix" -O2 -I"$s" -c "$s/contrib/minizip/$f.c" -o "$o/minizip/$f.o"
  done
  "$a-w64-mingw32-ar" rcs "$p/lib/libminizip.a" "$o"/minizip/*.o
  cp "$s/contrib/minizip/unzip.h" "$s/contrib/minizip/ioapi.h" "$p/include/minizip/"
}

# --- audio codecs -------------------------------------------------------------------------------
host_of() { case $1 in x86_64) echo x86_64-w64-mingw32 ;; i686) echo i686-w64-mingw32 ;; esac; }

cmake_codec() { # arch, name, source folder, extra cmake arguments...
  local a=$1 n=$2 s=$3 p=$work/$1; shift 3
  cmake -S "$s" -B "$work/_build/$n-$a" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$a.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$p" -DMINGW_EXTRA_ROOTS="$p" -DCMAKE_PREFIX_PATH="$p" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_CROSSCOMPILING_EMULATOR= "$@"
  cmake --build "$work/_build/$n-$a" -j"$(nproc)"
  cmake --install "$work/_build/$n-$a"
}

build_mpg123() { # arch
  local s; s=$(ls -d "$work"/src/mpg123-*/ | head -n1)
  # The port's config maps strcasecmp to _stricmp on Windows, where mingw's string.h already defines
  # strcasecmp as a call of _stricmp: the macro makes that a function calling itself, an endless loop
  # wherever the library compares names (its ID3v2 reader does, for every comment frame).
  sed -i 's/^#if WANT_WIN32_UNICODE == 1$/#if WANT_WIN32_UNICODE == 1 \&\& !defined(__MINGW32__)/' \
    "$s/ports/cmake/src/config.cmake.h.in"
  grep -q '!defined(__MINGW32__)' "$s/ports/cmake/src/config.cmake.h.in"
  cmake_codec "$1" mpg123 "$s/ports/cmake" -DBUILD_LIBOUT123=OFF -DBUILD_PROGRAMS=OFF -DNETWORK=OFF
}

build_vorbis() { # arch: libogg, then libvorbis (decoder and file reader; the tests also use its encoder)
  local so sv
  so=$(ls -d "$work"/src/libogg-*/ | head -n1)
  sv=$(ls -d "$work"/src/libvorbis-*/ | head -n1)
  cmake_codec "$1" ogg "$so" -DINSTALL_DOCS=OFF
  cmake_codec "$1" vorbis "$sv"
}

build_lame() { # arch: libmp3lame, then LAME's own DLL front end lame_enc.dll beside its header
  local a=$1 p=$work/$1 h s b
  h=$(host_of "$a")
  s=$(ls -d "$work"/src/lame-*/ | head -n1)
  b=$work/_build/lame-$a
  mkdir -p "$b" && cp -a "$s/." "$b/"
  (cd "$b" && CC=$h-gcc-posix AR=$h-ar RANLIB=$h-ranlib CFLAGS=-O2 ./configure --host="$h" --prefix="$p" \
     --disable-shared --enable-static --disable-frontend --disable-gtktest --disable-analyzer-hooks &&
   make -j"$(nproc)" && make install)
  # The DLL's sources include <Windef.h> and <Windows.h>; mingw's headers are lower case.
  mkdir -p "$b/dll/shim"
  echo '#include <windef.h>' >"$b/dll/shim/Windef.h"
  echo '#include <windows.h>' >"$b/dll/shim/Windows.h"
  cp "$b/Dll/BladeMP3EncDLL.c" "$b/Dll/BladeMP3EncDLL.def" "$b/dll/"
  # Under GCC the header's packing attribute is misplaced and ignored, so BE_CONFIG would not be its
  # documented 331 bytes: take the pragma branch meant for other compilers.
  sed -e 's/^#ifdef __GNUC__$/#if 0/' -e 's/^#ifndef __GNUC__$/#if 1/' "$b/Dll/BladeMP3EncDLL.h" >"$b/dll/BladeMP3EncDLL.h"
  (cd "$b/dll" &&
   $h-gcc-posix -O2 -Ishim -I"$b/include" -I"$b/libmp3lame" -c BladeMP3EncDLL.c -o BladeMP3EncDLL.o &&
   $h-gcc-posix -shared -static -s -o lame_enc.dll BladeMP3EncDLL.o BladeMP3EncDLL.def -L"$p/lib" -lmp3lame)
  mkdir -p "$p/bin" "$p/include/lame_enc"
  cp "$b/dll/lame_enc.dll" "$p/bin/lame_enc.dll"
  cp "$b/dll/BladeMP3EncDLL.h" "$p/include/lame_enc/BladeMP3EncDLL.h"
}

build_ffmpeg() { # arch: static libavformat, libavcodec and libavutil with only what WMA needs
  local a=$1 p=$work/$1 h s b fa
  h=$(host_of "$a")
  case $a in x86_64) fa=x86_64 ;; i686) fa=x86 ;; esac
  s=$(ls -d "$work"/src/ffmpeg-*/ | head -n1)
  b=$work/_build/ffmpeg-$a
  mkdir -p "$b"
  (cd "$b" && "$s/configure" --prefix="$p" --target-os=mingw32 --arch="$fa" --cross-prefix="$h-" \
     --cc="$h-gcc-posix" --cxx="$h-g++-posix" --enable-cross-compile --pkg-config=false \
     --disable-everything --disable-programs --disable-doc --disable-network --disable-autodetect \
     --disable-debug --enable-static --disable-shared --enable-small --disable-x86asm \
     --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc --disable-swresample \
     --enable-decoder=wmav1,wmav2 --enable-encoder=wmav2 --enable-demuxer=asf --enable-muxer=asf \
     --enable-protocol=file &&
   make -j"$(nproc)" && make install)
}

build_codecs() { # arch: the chains are independent
  local a=$1 pids=() rc=0
  step "ffmpeg-$a" build_ffmpeg "$a" & pids+=($!)
  step "mpg123-$a" build_mpg123 "$a" & pids+=($!)
  step "vorbis-$a" build_vorbis "$a" & pids+=($!)
  step "lame-$a" build_lame "$a" & pids+=($!)
  for pid in "${pids[@]}"; do wait "$pid" || rc=1; done
  return $rc
}
# ------------------------------------------------------------------------------------------------

step fetch fetch
step zlib-x86_64 build_zlib x86_64
step zlib-i686 build_zlib i686
step jpeg-x86_64 build_jpeg x86_64 &
j1=$!
step jpeg-i686 build_jpeg i686 &
j2=$!
wait $j1 || exit 1
wait $j2 || exit 1
build_codecs x86_64 || exit 1
build_codecs i686 || exit 1

rm -rf "$work/_build" "$work/src"
touch "$work/.complete"
rm -rf "$dest"
mv "$work" "$dest"
trap - EXIT
echo "$dest"
