#!/usr/bin/env bash
# A developer's quick loop: builds some targets in a private build folder and runs the matching
# tests under Wine in a private, reused prefix (so parallel work does not share a registry).
# Usage: scripts/dev.sh NAME [--i686] [--target T]... [--] [ctest args, e.g. -R id3]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?name}; shift
arch=x86_64; targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --i686) arch=i686; shift ;;
    --target) targets+=(--target "$2"); shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
deps=$("$here/scripts/build-deps.sh")
b=$here/build-$name/$arch
# Configured every time: a new test folder is a new target.
cmake -S "$here" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_DEPS="$deps/$arch" >/dev/null
cmake --build "$b" -j4 "${targets[@]}"
[ "$arch" = x86_64 ] || exit 0
export WINEPREFIX=${WINEPREFIX:-/tmp/kestrune-wine-$name}
# The prefix links "My Documents" and the like into HOME: keep them beside the prefix.
export HOME=$WINEPREFIX-home
mkdir -p "$HOME"
printf '</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n' >"/tmp/kestrune-asound-$name.conf"
export ALSA_CONFIG_PATH=/tmp/kestrune-asound-$name.conf
. "$here/scripts/wine-env.sh"
kestrune_wine_prepare
ctest --test-dir "$b" --timeout 300 --output-on-failure "$@" </dev/null
