#!/usr/bin/env bash
# Times an effect over a one-hour 44.1 kHz 16-bit stereo WAVE file (635 MB) and over a tenth of it, as
# the editor runs it (1 MiB blocks through the engine, the output written beside): the centre channel
# removal and the sound warmer's echo. The one-hour time should be ten times the six-minute one: the
# run is proportional to the file. Prints the best of N runs of each.
# Usage: bench/effects.sh [RUNS]     (default 3; work files in ${BENCH_DIR:-/tmp/kestrune-bench};
#        an existing x86_64 build folder may be named in BENCH_BUILD)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
work=${BENCH_DIR:-/tmp/kestrune-bench}
build=${BENCH_BUILD:-$here/build-bench/x86_64}

if [ ! -f "$build/CMakeCache.txt" ]; then
  deps=$("$here/scripts/build-deps.sh")
  cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_DEPS="$deps/x86_64" >/dev/null
fi
cmake --build "$build" -j3 --target effects_bench >/dev/null

export WINEPREFIX=${WINEPREFIX:-/tmp/kestrune-wine-bench} WINEDEBUG=-all
loader=/usr/lib/wine/wine64
[ -f "$WINEPREFIX/system.reg" ] || "$loader" wineboot -i </dev/null >/dev/null 2>&1
/usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || true
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
bench() { (cd "$build/bin" && "$loader" ./effects_bench.exe "$@" </dev/null) | tr -d '\r'; }

mkdir -p "$work"
for seconds in 360 3600; do
  f=$work/effects-$seconds.wav
  [ -f "$f" ] || { echo "generating $f"; bench generate "$(winpath "$f")" "$seconds"; }
done

best() { printf '%s\n' "$@" | sort -g | head -1; }
for ui in KWCCRUI.DLL KWTORVUI.DLL; do
  declare -A t=()
  for seconds in 360 3600; do
    times=()
    for ((i = 0; i < runs; i++)); do
      out=$work/effects-out.wav
      line=$(bench run "$(winpath "$build/bin/$ui")" "$(winpath "$work/effects-$seconds.wav")" "$(winpath "$out")")
      times+=("$(echo "$line" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')")
      name=$(echo "$line" | sed -n 's/.*effect="\([^"]*\)".*/\1/p')
      rm -f "$out"
    done
    t[$seconds]=$(best "${times[@]}")
  done
  printf '%-24s 6 min %7.2f s | 1 hour %7.2f s | ratio %5.2f (10 when proportional) | %.0fx real time\n' \
    "$name" "${t[360]}" "${t[3600]}" "$(echo "${t[3600]} / ${t[360]}" | bc -l)" "$(echo "3600 / ${t[3600]}" | bc -l)"
done
