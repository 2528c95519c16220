#!/usr/bin/env bash
# Rips a simulated 74-minute disc (20 tracks, 783 MB of audio) through ripping.dll under Wine, reads
# the same amount of audio from a WAVE file, copies it, and writes it from memory into one file a
# track; best of N runs each. The bar: the rip takes no longer than reading the file. A rip reads
# the disc and writes every track, so the copy (and the bare writes) are its floor: all ratios are
# printed.
# Usage: bench/rip.sh [RUNS]     (default 5)
# Work files go to ${BENCH_DIR}, by default a folder in /dev/shm: on a disk-backed folder of a shared
# machine, the other processes' pending writes decide how long writing 783 MB takes, not the rip.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
if [ -z "${BENCH_DIR:-}" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then BENCH_DIR=/dev/shm/kestrune-bench; else BENCH_DIR=/tmp/kestrune-bench; fi
fi
work=$BENCH_DIR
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
declare -A best=()
for ((i = 0; i < runs; i++)); do
  line=$(cd "$build/bin" && "$loader" ./rip_bench.exe "Z:$(echo "$work" | tr / '\\')" </dev/null | tr -d '\r')
  echo "run $((i + 1)): $line"
  for k in rip read copy write; do
    v=$(echo "$line" | sed -n "s/.*${k}_seconds=\([0-9.]*\).*/\1/p")
    [ -n "$v" ] || { echo "run $((i + 1)) gave no $k time" >&2; exit 1; }
    if [ -z "${best[$k]:-}" ] || [ "$(echo "$v < ${best[$k]}" | bc -l)" = 1 ]; then best[$k]=$v; fi
  done
done
rip=${best[rip]} read=${best[read]} copy=${best[copy]} write=${best[write]}
printf '74-minute disc: rip %.3f s, read from file %.3f s, file copy %.3f s, writes alone %.3f s\n' \
  "$rip" "$read" "$copy" "$write"
printf 'rip / read %.2f, rip / copy %.2f, rip / writes %.2f\n' \
  "$(echo "$rip / $read" | bc -l)" "$(echo "$rip / $copy" | bc -l)" "$(echo "$rip / $write" | bc -l)"
if [ "$(echo "$rip <= $read" | bc -l)" = 1 ]; then
  echo "bar met: the rip is at least as fast as reading its audio from a file"
else
  echo "bar not met: the rip takes $(printf '%.2f' "$(echo "$rip / $read" | bc -l)") times as long as reading its audio from a file"
fi
