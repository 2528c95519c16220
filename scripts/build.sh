#!/usr/bin/env bash
# Builds both Windows targets: build/i686 (the product) and build/x86_64 (what the tests run).
# Usage: scripts/build.sh [cmake --build args...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
deps=$("$here/scripts/build-deps.sh")
for a in x86_64 i686; do
  b=$here/build/$a
  if [ ! -f "$b/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$a.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_DEPS="$deps/$a" >/dev/null
  else
    cmake "$b" -DKESTRUNE_DEPS="$deps/$a" >/dev/null
  fi
  cmake --build "$b" -j"$(nproc)" "$@"
done
