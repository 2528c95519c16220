#!/usr/bin/env bash
# Times a cut in the middle of a one-hour 44.1 kHz 16-bit stereo WAVE file (635 MB) three ways in
# one run: a plain cp of the file, sox removing the same minute, and Corvash.dll's AudioCut under
# Wine. Prints each best-of-N time, the ratios, the engine's peak memory and how long a cancel takes.
# Needs: the mingw toolchain and Wine of the build, and sox (Debian package "sox").
# Usage: bench/corvash-cut.sh [RUNS]     (default 7; work files in ${BENCH_DIR:-/tmp/kestrune-bench})
# Every run starts after a sync and is timed up to the flush of its own output files to disk (only
# those, so other work's dirty data on the same file system is not counted); the best run of each
# contender counts, since other work on the machine only ever adds time.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
work=${BENCH_DIR:-/tmp/kestrune-bench}
build=$here/build-bench/x86_64
command -v sox >/dev/null || { echo "sox is missing (apt-get install sox)"; exit 1; }

if [ ! -f "$build/CMakeCache.txt" ]; then
  deps=$("$here/scripts/build-deps.sh")
  cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_DEPS="$deps/x86_64" >/dev/null
fi
cmake --build "$build" -j4 --target Corvash --target corvash_bench >/dev/null

export WINEPREFIX=${WINEPREFIX:-/tmp/kestrune-wine-bench} WINEDEBUG=-all
loader=/usr/lib/wine/wine64
[ -f "$WINEPREFIX/system.reg" ] || "$loader" wineboot -i </dev/null >/dev/null 2>&1
# One persistent server for the whole run, so no run shares the machine with Wine starting up.
/usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || true
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
"$loader" cmd /c exit </dev/null >/dev/null 2>&1
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
bench() { (cd "$build/bin" && "$loader" ./corvash_bench.exe "$@" </dev/null) | tr -d '\r'; }

mkdir -p "$work"
src=$work/hour.wav
if [ ! -f "$src" ]; then
  echo "generating $src"
  bench generate "$(winpath "$src")" 3600
fi
cat "$src" >/dev/null   # every contender starts from a warm page cache

now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -1; }
cp_times=() sox_times=() raw_times=() engine_times=() engine_parts=() engine_wall=() peak=0
for ((i = 0; i < runs; i++)); do
  rm -f "$work/cp.wav" "$work/sox.wav" "$work/engine.wav"
  sync; t0=$(now); cp "$src" "$work/cp.wav"; sync "$work/cp.wav"; t1=$(now)
  cp_times+=("$(echo "$t1 - $t0" | bc -l)")
  sync; t0=$(now); sox "$src" "$work/sox.wav" trim 0 =1800 =1860; sync "$work/sox.wav"; t1=$(now)
  sox_times+=("$(echo "$t1 - $t0" | bc -l)")
  # The engine's own time (measured inside the process, without Wine's start-up) plus the same
  # flush to disk that cp and sox are timed with (its clipboard file goes with the process).
  sync; t0=$(now)
  line=$(bench cut "$(winpath "$src")" 1800 1860 "$(winpath "$work/engine.wav")")
  t1=$(now); sync "$work/engine.wav"; t2=$(now)
  inside=$(echo "$line" | sed -n 's/.*engine_seconds=\([0-9.]*\).*/\1/p')
  engine_wall+=("$(echo "$t2 - $t0" | bc -l)")
  engine_times+=("$(echo "$inside + $t2 - $t1" | bc -l)")
  rm -f "$work/engine.wav.raw"; sync
  raw_times+=("$(bench rawcopy "$(winpath "$src")" "$(winpath "$work/engine.wav.raw")" | sed -n 's/raw_seconds=//p')")
  rm -f "$work/engine.wav.raw"
  engine_parts+=("$(printf '%.2f+%.2f' "$inside" "$(echo "$t2 - $t1" | bc -l)")")
  peak=$(echo "$line" | sed -n 's/.*peak_mb=\([0-9.]*\).*/\1/p')
done
rm -f "$work/cp.wav" "$work/sox.wav"

expected=$(( $(stat -c %s "$src") - 60 * 176400 ))
actual=$(stat -c %s "$work/engine.wav")
[ "$actual" = "$expected" ] || { echo "engine output is $actual bytes, expected $expected"; exit 1; }
rm -f "$work/engine.wav" "$work"/CorvashClip*.wav
# Cancel in mid-cut: the time from the cancel to the job's end (the partial output removed).
sync
cancel=$(bench cancel "$(winpath "$src")" 1800 1860 "$(winpath "$work/engine.wav")" 300 || true)
rm -f "$work/engine.wav" "$work"/CorvashClip*.wav

c=$(best "${cp_times[@]}") s=$(best "${sox_times[@]}") e=$(best "${engine_times[@]}") w=$(best "${engine_wall[@]}")
printf 'cp            %7.3f s\n' "$c"
printf 'sox trim      %7.3f s\n' "$s"
printf 'engine cut    %7.3f s  (%.3f s with Wine start-up), peak memory %s MB\n' "$e" "$w" "$peak"
printf 'Wine floor: a plain ReadFile/WriteFile copy of the whole file takes %.3f s (before its flush)\n' \
  "$(best "${raw_times[@]}")"
printf 'runs (s): cp %s | sox %s | engine work+flush %s\n' "$(printf '%.2f ' "${cp_times[@]}")" \
  "$(printf '%.2f ' "${sox_times[@]}")" "${engine_parts[*]}"
printf 'engine / cp   %7.3f   (limit 1.2)\n' "$(echo "$e / $c" | bc -l)"
printf 'engine / sox  %7.3f   (limit 1.0)\n' "$(echo "$e / $s" | bc -l)"
printf 'cancel after 0.3 s: %s\n' "$cancel"
