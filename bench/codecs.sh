#!/usr/bin/env bash
# Times MP3 encoding and decoding of a one-hour 44.1 kHz 16-bit stereo WAVE file (635 MB) side by side
# in one run: our path (Pavrinth.dll driving lame_enc.dll at 128 kbit/s, the program's encoding loop;
# Nestovar.dll decoding the result to WAVE) under Wine against the `lame` command-line encoder at the
# same settings (CBR 128, joint stereo, LAME's default quality) and `mpg123` decoding the same MP3.
# Prints each best-of-N time, the two ratios with their limits and our peak memory.
# Needs: the mingw toolchain and Wine of the build, bc, and the Debian packages lame and mpg123.
# Usage: bench/codecs.sh [RUNS] [SECONDS]   (default 1 run of 3600 s; work files in
#        ${BENCH_DIR:-/tmp/kestrune-codec-bench})
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-1}
seconds=${2:-3600}
work=${BENCH_DIR:-/tmp/kestrune-codec-bench}
build=${BENCH_BUILD:-$here/build-bench/x86_64}
for c in lame mpg123 bc; do
  command -v $c >/dev/null || { echo "$c is missing (apt-get install lame mpg123 bc)"; exit 1; }
done

deps=$("$here/scripts/build-deps.sh")
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_DEPS="$deps/x86_64" >/dev/null
cmake --build "$build" -j4 --target codec_bench --target Pavrinth --target Nestovar >/dev/null

export WINEPREFIX=${WINEPREFIX:-/tmp/kestrune-wine-codec-bench}
export HOME=$WINEPREFIX-home
mkdir -p "$HOME"
. "$here/bench/wine-bench-env.sh"
bench() { (cd "$build/bin" && "$WINELOADER" ./codec_bench.exe "$@" </dev/null) | tr -d '\r'; }
field() { echo " $2" | sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }
now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -1; }

src=$work/hour-$seconds.wav
[ -f "$src" ] || { echo "generating $src"; bench generate "$(winpath "$src")" "$seconds"; }
cat "$src" >/dev/null   # every contender starts from a warm page cache

lame_t=() ours_enc=() mpg_t=() ours_dec=() enc_peak=0 dec_peak=0
for ((i = 0; i < runs; i++)); do
  rm -f "$work"/lame.mp3 "$work"/ours.mp3 "$work"/mpg123.wav "$work"/ours.wav
  t0=$(now); lame --quiet -b 128 --cbr -m j "$src" "$work/lame.mp3"; t1=$(now)
  lame_t+=("$(echo "$t1 - $t0" | bc -l)")
  line=$(bench encode "$(winpath "$src")" "$(winpath "$work/ours.mp3")" 128)
  ours_enc+=("$(field encode_seconds "$line")"); enc_peak=$(field peak_mb "$line")
  t0=$(now); mpg123 --quiet -w "$work/mpg123.wav" "$work/ours.mp3"; t1=$(now)
  mpg_t+=("$(echo "$t1 - $t0" | bc -l)")
  line=$(bench decode "$(winpath "$work/ours.mp3")" "$(winpath "$work/ours.wav")")
  ours_dec+=("$(field decode_seconds "$line")"); dec_peak=$(field peak_mb "$line")
done

# The round trip gives back every frame of the source.
src_bytes=$(stat -c %s "$src") back_bytes=$(stat -c %s "$work/ours.wav")
[ $((src_bytes - 44)) = $((back_bytes - 46)) ] || echo "warning: decoded data is $((back_bytes - 46)) bytes, source $((src_bytes - 44))"

l=$(best "${lame_t[@]}") e=$(best "${ours_enc[@]}") m=$(best "${mpg_t[@]}") d=$(best "${ours_dec[@]}")
printf 'lame -b 128         %8.2f s   (%s bytes)\n' "$l" "$(stat -c %s "$work/lame.mp3")"
printf 'Pavrinth + lame_enc %8.2f s   (%s bytes), peak memory %s MB\n' "$e" "$(stat -c %s "$work/ours.mp3")" "$enc_peak"
printf 'mpg123 -w           %8.2f s\n' "$m"
printf 'Nestovar            %8.2f s, peak memory %s MB\n' "$d" "$dec_peak"
printf 'encode ours / lame    %6.3f   (limit 1.05)\n' "$(echo "$e / $l" | bc -l)"
printf 'decode ours / mpg123  %6.3f   (limit 1.1)\n' "$(echo "$d / $m" | bc -l)"
rm -f "$work"/lame.mp3 "$work"/mpg123.wav "$work"/ours.wav
