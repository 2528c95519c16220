#!/usr/bin/env bash
# Measures the MP3 export's preparation of a source the encoders do not take: the 16-bit copy at an
# encoder's rate (here a one-hour 96 kHz 16-bit stereo WAVE file, 1.38 GB, copied at 48 kHz) made by
# UpgradeWaveForMp3 under Wine, once on the hour and once on one minute of the same signal. Prints each
# time and the process's peak memory: the preparation reads its source in blocks, so the two peaks
# should be about the same whatever the length.
# Needs: the mingw toolchain and Wine of the build.
# Usage: bench/mp3-upgrade.sh [SECONDS]   (default 3600; work files in ${BENCH_DIR:-/tmp/kestrune-upgrade-bench})
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-3600}
work=${BENCH_DIR:-/tmp/kestrune-upgrade-bench}
build=${BENCH_BUILD:-$here/build-bench/x86_64}
rate=96000

deps=$("$here/scripts/build-deps.sh")
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_DEPS="$deps/x86_64" >/dev/null
cmake --build "$build" -j4 --target codec_bench >/dev/null

export WINEPREFIX=${WINEPREFIX:-/tmp/kestrune-wine-upgrade-bench}
export HOME=$WINEPREFIX-home
mkdir -p "$HOME"
. "$here/bench/wine-bench-env.sh"
bench() { (cd "$build/bin" && "$WINELOADER" ./codec_bench.exe "$@" </dev/null) | tr -d '\r'; }
field() { echo " $2" | sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }

run() {  # seconds of source: prints "time peak"
  local src=$work/source-$1.wav out=$work/upgraded-$1.wav
  [ -f "$src" ] || bench generate "$(winpath "$src")" "$1" "$rate" >/dev/null
  cat "$src" >/dev/null   # from a warm page cache
  rm -f "$out"
  local line; line=$(bench upgrade "$(winpath "$src")" "$(winpath "$out")")
  [ "$(field ok "$line")" = 1 ] || { echo "the copy of $1 s failed: $line" >&2; exit 1; }
  # Half the rate, the same width and channels: half the data, behind the 46-byte header.
  local want=$(( ($(stat -c %s "$src") - 44) / 2 + 46 ))
  [ "$(stat -c %s "$out")" = "$want" ] || echo "warning: the copy of $1 s is $(stat -c %s "$out") bytes, expected $want" >&2
  rm -f "$out"
  echo "$(field upgrade_seconds "$line") $(field peak_mb "$line")"
}

long=$(run "$seconds")
short=$(run 60)
read -r long_t long_peak <<<"$long"
read -r short_t short_peak <<<"$short"
printf 'MP3 preparation, %5d s of 96 kHz 16-bit stereo (%s bytes): %8.2f s, peak memory %s MB\n' \
  "$seconds" "$(stat -c %s "$work/source-$seconds.wav")" "$long_t" "$long_peak"
printf 'MP3 preparation, %5d s of the same:                          %8.2f s, peak memory %s MB\n' \
  60 "$short_t" "$short_peak"
