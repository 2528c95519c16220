#!/usr/bin/env bash
# Times the waveform view on a generated one-hour 44.1 kHz 16-bit stereo WAVE file (635 MB) and a
# ten-second one, side by side in one run: `cat file > /dev/null` of the warm file, the peak scan (the
# scan worker under Wine), opening the file again with its ".kwp" peak file, and rendering the whole
# view at several zooms for both files. Prints each best-of-N figure and the ratios with their limits.
# Needs: the mingw toolchain and Wine of the build, and bc.
# Usage: bench/wave-display.sh [RUNS]     (default 7; work files in ${BENCH_DIR:-/tmp/kestrune-wave-bench})
# The scan, the reopening and the renders are timed inside the process (without Wine's start-up); the
# best run of each counts, since other work on the machine only ever adds time.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
work=${BENCH_DIR:-/tmp/kestrune-wave-bench}
build=${BENCH_BUILD:-$here/build-bench/x86_64}
command -v bc >/dev/null || { echo "bc is missing (apt-get install bc)"; exit 1; }

# Configured every time, so a build folder made before this program existed learns its target.
deps=$("$here/scripts/build-deps.sh")
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_DEPS="$deps/x86_64" >/dev/null
cmake --build "$build" -j4 --target wave_bench >/dev/null

# The view makes windows: Wine's null graphics driver and a null sound device, in a private prefix.
export WINEPREFIX=${WINEPREFIX:-/tmp/kestrune-wine-wave-bench}
. "$here/bench/wine-bench-env.sh"
bench() { (cd "$build/bin" && "$WINELOADER" ./wave_bench.exe "$@" </dev/null) | tr -d '\r'; }
field() { echo " $2" | sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }

hour=$work/hour.wav ten=$work/ten.wav
for f in "$hour:3600" "$ten:10"; do
  if [ ! -f "${f%:*}" ]; then
    echo "generating ${f%:*}"
    bench generate "$(winpath "${f%:*}")" "${f##*:}"
  fi
done
# Once: the scanned peaks of the long file against a direct min/max.
bench check "$(winpath "$hour")"
cat "$hour" "$ten" >/dev/null   # every contender starts from a warm page cache

now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -1; }
cat_times=() scan_times=() kwp_times=()
declare -A hour_ms ten_ms
labels=()
for ((i = 0; i < runs; i++)); do
  t0=$(now); cat "$hour" >/dev/null; t1=$(now)
  cat_times+=("$(echo "$t1 - $t0" | bc -l)")
  line=$(bench scan "$(winpath "$hour")" "$(winpath "$work/hour.kwp")")
  scan_times+=("$(field scan_seconds "$line")")
  kwp_times+=("$(field kwp_seconds "$line")")
  while read -r label rest; do
    [ -n "$label" ] || continue
    [ "$i" -gt 0 ] || labels+=("$label")
    h=$(field hour_ms "$rest") t=$(field ten_ms "$rest")
    hour_ms[$label]="${hour_ms[$label]:-} $h"
    ten_ms[$label]="${ten_ms[$label]:-} $t"
  done < <(bench render "$(winpath "$hour")" "$(winpath "$work/hour.kwp")" "$(winpath "$ten")" 20 |
           sed -n 's/^\(zoom\|whole\)=\([0-9]*\) /\1=\2 /p')
done

c=$(best "${cat_times[@]}") s=$(best "${scan_times[@]}") k=$(best "${kwp_times[@]}")
printf 'cat file > /dev/null     %8.4f s\n' "$c"
printf 'peak scan                %8.4f s\n' "$s"
printf 'reopen with .kwp         %8.4f s\n' "$k"
printf 'runs (s): cat %s| scan %s| reopen %s\n' "$(printf '%.3f ' "${cat_times[@]}")" \
  "$(printf '%.3f ' "${scan_times[@]}")" "$(printf '%.4f ' "${kwp_times[@]}")"
printf 'scan / cat               %8.3f   (limit 1.5; target 1.3)\n' "$(echo "$s / $c" | bc -l)"
# On a busy machine the best of each can come from different moments: the ratio within each run, paired.
paired=()
for ((i = 0; i < runs; i++)); do paired+=("$(echo "${scan_times[$i]} / ${cat_times[$i]}" | bc -l)"); done
printf 'scan / cat, median of the runs %6.3f   (each run: %s)\n' \
  "$(printf '%s\n' "${paired[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')" \
  "$(printf '%.2f ' "${paired[@]}")"
printf 'reopen / scan            %8.3f   (limit 0.05)\n' "$(echo "$k / $s" | bc -l)"
echo "render of the whole view (${#labels[@]} zooms; best ms of one hour / ten seconds):"
for label in "${labels[@]}"; do
  # shellcheck disable=SC2086
  h=$(best ${hour_ms[$label]}) t=$(best ${ten_ms[$label]})
  if [ "${label%%=*}" = whole ]; then
    printf '  whole file in view %8.3f / %8.3f ms  ratio %6.3f   (target 1.2)\n' \
      "$h" "$t" "$(echo "$h / $t" | bc -l)"
  else
    printf '  %-17s %8.3f / %8.3f ms  ratio %6.3f   (limit 0.8 .. 1.2)\n' "$label" "$h" "$t" \
      "$(echo "$h / $t" | bc -l)"
  fi
done
