#!/usr/bin/env bash
# Rips a simulated 74-minute disc (20 tracks, 783 MB of audio) through ripping.dll under Wine and
# reads the same amount of audio from a WAVE file, and copies it, best of N runs each. A rip reads
# the disc and writes every track, so the copy is its fair floor; both ratios are printed.
# Usage: bench/rip.sh [RUNS]     (default 3; work files in ${BENCH_DIR:-/tmp/kestrune-bench})
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
work=${BENCH_DIR:-/tmp/kestrune-bench}
build=$here/build-bench/x86_64
if [ ! -f "$build/CMakeCache.txt" ]; then
  deps=$("$here/scripts/build-deps.sh")
  cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_DEPS="$deps/x86_64" >/dev/null
fi
cmake --build "$build" -j2 --target Ripping --target rip_bench >/dev/null

export WINEPREFIX=${WINEPREFIX:-/tmp/kestrune-wine-bench} WINEDEBUG=-all
loader=/usr/lib/wine/wine64
[ -f "$WINEPREFIX/system.reg" ] || "$loader" wineboot -i </dev/null >/dev/null 2>&1
/usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || true
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
mkdir -p "$work"
best_rip= best_read= best_copy=
for ((i = 0; i < runs; i++)); do
  line=$(cd "$build/bin" && "$loader" ./rip_bench.exe "Z:$(echo "$work" | tr / '\\')" </dev/null | tr -d '\r')
  echo "run $((i + 1)): $line"
  rip=$(echo "$line" | sed -n 's/.*rip_seconds=\([0-9.]*\).*/\1/p')
  read=$(echo "$line" | sed -n 's/.*read_seconds=\([0-9.]*\).*/\1/p')
  if [ -z "$best_rip" ] || [ "$(echo "$rip < $best_rip" | bc -l)" = 1 ]; then best_rip=$rip; fi
  copy=$(echo "$line" | sed -n 's/.*copy_seconds=\([0-9.]*\).*/\1/p')
  if [ -z "$best_read" ] || [ "$(echo "$read < $best_read" | bc -l)" = 1 ]; then best_read=$read; fi
  if [ -z "$best_copy" ] || [ "$(echo "$copy < $best_copy" | bc -l)" = 1 ]; then best_copy=$copy; fi
done
printf '74-minute disc: rip %.3f s, read from file %.3f s, file copy %.3f s\n' "$best_rip" "$best_read" "$best_copy"
printf 'rip / read %.2f, rip / copy %.2f\n' "$(echo "$best_rip / $best_read" | bc -l)" "$(echo "$best_rip / $best_copy" | bc -l)"
