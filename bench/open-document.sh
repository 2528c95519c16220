#!/usr/bin/env bash
# Times opening the generated one-hour 44.1 kHz 16-bit stereo WAVE file (635 MB) in the editor, side by
# side in one run: `cat file > /dev/null` of the warm file, the open without a ".kwp" peak file until the
# waveform and the overview are shown, and the same open with the peak file the previous one wrote. Each
# open runs in a fresh process hosting the main window with the real player engine, so nothing is cached
# in memory; the time is taken inside the process from the call that opens, without Wine's start-up.
# Prints each best-of-N figure and both ratios with their limits, the time until the document is editable
# (its background workspace copy done), the open's steps one by one, and (with python3) a sampled profile
# of RUNS opens of each kind, to show where the time goes.
# Needs: the mingw toolchain and Wine of the build, and bc; python3 for the profile.
# Usage: bench/open-document.sh [RUNS]   (default 7; work files in ${BENCH_DIR:-/tmp/kestrune-wave-bench},
#        where bench/wave-display.sh makes hour.wav: made here the same way when missing)
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
work=${BENCH_DIR:-/tmp/kestrune-wave-bench}
build=${BENCH_BUILD:-$here/build-bench/x86_64}
command -v bc >/dev/null || { echo "bc is missing (apt-get install bc)"; exit 1; }

# Configured every time, so a build folder made before this program existed learns its target.
deps=$("$here/scripts/build-deps.sh")
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_DEPS="$deps/x86_64" >/dev/null
cmake --build "$build" -j4 --target open_bench --target Corvash --target wave_bench >/dev/null

# The main window makes windows and the engine opens a sound device: Wine's null graphics driver and a
# null sound device, in a private prefix whose "My Documents" and the like stay beside it.
export WINEPREFIX=${WINEPREFIX:-/tmp/kestrune-wine-open-bench}
export HOME=$WINEPREFIX-home
mkdir -p "$HOME"
. "$here/bench/wine-bench-env.sh"
run() { (cd "$build/bin" && "$WINELOADER" "./$1.exe" "${@:2}" </dev/null) | tr -d '\r'; }
field() { echo " $2" | sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }

hour=$work/hour.wav
if [ ! -f "$hour" ]; then
  echo "generating $hour"
  run wave_bench generate "$(winpath "$hour")" 3600
fi
# The editor writes its peak file beside the wave: a second name of the same file keeps this run's peak
# file apart from the one bench/wave-display.sh writes, and shares the page cache with it.
wave=$work/open-hour.wav kwp=$work/open-hour.kwp temp=$work/open-temp
if [ ! "$wave" -ef "$hour" ]; then
  rm -f "$wave"
  ln "$hour" "$wave"
fi
rm -rf "$temp"
mkdir -p "$temp"
cat "$hour" >/dev/null   # every contender starts from a warm page cache

now() { date +%s.%N; }
best() { printf '%s\n' "$@" | awk NF | sort -g | head -1; }
list() { printf '%.3f ' "$@"; }
# One open in a fresh process, each with an empty temp-files folder (a peak file the editor may have put
# there counts as a cache too); the 635 MB working copy is written out before the next one.
open_once() {
  local line
  line=$(run open_bench "$@" "$(winpath "$wave")" "$(winpath "$temp")")
  rm -f "$temp"/*
  sync
  echo "$line"
}
cat_times=() cold=() warm=() cold_open=() warm_open=() cold_edit=() warm_edit=() cold_copy=() cold_progress=()
warm_windows=() warm_progress=() idle_mb=() cold_mb=() warm_mb=()
declare -A cold_step warm_step
cold_keys="view_wave view_peaks scan_start scan scan_to_close close_to_return view_render overview overview_window
           copy_start file_info show_views command_state recent_files"
warm_keys="view_wave view_peaks view_render overview overview_window copy_start file_info show_views command_state
           recent_files"
for ((i = 0; i < runs; i++)); do
  t0=$(now); cat "$wave" >/dev/null; t1=$(now)
  cat_times+=("$(echo "$t1 - $t0" | bc -l)")

  rm -f "$kwp"
  line=$(open_once open)
  [ -f "$kwp" ] || { echo "the open wrote no peak file"; exit 1; }
  cold+=("$(field shown_seconds "$line")") cold_open+=("$(field open_seconds "$line")")
  cold_edit+=("$(field editable_seconds "$line")") cold_copy+=("$(field copy_seconds "$line")")
  cold_progress+=("$(field progress_seconds "$line")")
  idle_mb+=("$(field idle_mb "$line")") cold_mb+=("$(field open_mb "$line")")
  [ "$(field progress_windows "$line")" = 1 ] || echo "note: the open without a peak file showed $(field progress_windows "$line") progress windows"
  view_width=$(field view_width "$line")

  line=$(open_once open)
  warm+=("$(field shown_seconds "$line")") warm_open+=("$(field open_seconds "$line")")
  warm_edit+=("$(field editable_seconds "$line")") warm_windows+=("$(field progress_windows "$line")")
  warm_progress+=("$(field progress_seconds "$line")")
  idle_mb+=("$(field idle_mb "$line")") warm_mb+=("$(field open_mb "$line")")

  rm -f "$kwp"
  line=$(open_once steps)
  for k in $cold_keys; do cold_step[$k]="${cold_step[$k]:-} $(field "$k" "$line")"; done
  line=$(open_once steps)
  for k in $warm_keys; do warm_step[$k]="${warm_step[$k]:-} $(field "$k" "$line")"; done
done

c=$(best "${cat_times[@]}") s=$(best "${cold[@]}") k=$(best "${warm[@]}")
printf 'cat file > /dev/null              %8.4f s\n' "$c"
printf 'open without .kwp until shown     %8.4f s   (open returned %.4f s)\n' "$s" "$(best "${cold_open[@]}")"
printf 'open with .kwp until shown        %8.4f s   (open returned %.4f s)\n' "$k" "$(best "${warm_open[@]}")"
printf 'runs (s): cat %s| without .kwp %s| with .kwp %s\n' "$(list "${cat_times[@]}")" "$(list "${cold[@]}")" \
  "$(list "${warm[@]}")"
printf 'without .kwp / cat                %8.3f   (limit 1.5; target 2)\n' "$(echo "$s / $c" | bc -l)"
printf 'with .kwp / without .kwp          %8.3f   (limit 0.05)\n' "$(echo "$k / $s" | bc -l)"
# On a busy machine the best of each can come from different moments: the ratio within each run, paired.
paired=()
for ((i = 0; i < runs; i++)); do paired+=("$(echo "${cold[$i]} / ${cat_times[$i]}" | bc -l)"); done
printf 'without .kwp / cat, median of the runs %6.3f   (each run: %s)\n' \
  "$(printf '%s\n' "${paired[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')" \
  "$(printf '%.2f ' "${paired[@]}")"
printf 'for information: with .kwp / cat %.3f; view %s pixels wide\n' "$(echo "$k / $c" | bc -l)" "$view_width"
# Resident memory (the working set) of the idle program and with the document open, shown and editable:
# the most it grew in any run counts.
worst() { printf '%s\n' "$@" | awk NF | sort -g | tail -1; }
cold_grown=() warm_grown=()
for ((i = 0; i < runs; i++)); do
  cold_grown+=("$(echo "${cold_mb[$i]} - ${idle_mb[$((2 * i))]}" | bc -l)")
  warm_grown+=("$(echo "${warm_mb[$i]} - ${idle_mb[$((2 * i + 1))]}" | bc -l)")
done
printf 'resident memory: idle %.1f MB; with the document open, without .kwp %.1f MB, with .kwp %.1f MB\n' \
  "$(worst "${idle_mb[@]}")" "$(worst "${cold_mb[@]}")" "$(worst "${warm_mb[@]}")"
printf 'resident memory grown by the open  %6.1f MB (without .kwp) %6.1f MB (with .kwp)   (target 24)\n' \
  "$(worst "${cold_grown[@]}")" "$(worst "${warm_grown[@]}")"
# The working copy starts once the waveform is shown and runs in the background: not part of the limits.
printf 'until editable (workspace copy done), from the call: without .kwp %.3f s, with .kwp %.3f s (%.3f s after the open returned)\n' \
  "$(best "${cold_edit[@]}")" "$(best "${warm_edit[@]}")" "$(best "${cold_copy[@]}")"
printf 'progress windows: without .kwp 1 for %.4f s; with .kwp %s for %.4f s (runs: %s)\n' "$(best "${cold_progress[@]}")" \
  "$(best "${warm_windows[@]}")" "$(best "${warm_progress[@]}")" "${warm_windows[*]}"
# shellcheck disable=SC2086
step() { best ${1}; }
echo "the open's steps one by one (best s):"
printf '  without .kwp:'
for k in $cold_keys; do printf ' %s %.4f' "$k" "$(step "${cold_step[$k]}")"; done
printf '\n  with .kwp:   '
for k in $warm_keys; do printf ' %s %.4f' "$k" "$(step "${warm_step[$k]}")"; done
printf '\n  (view_peaks holds scan_start, scan, scan_to_close and close_to_return: the worker starting, the scan,\n'
printf '   the poll of the progress window noticing its end, the wait for the worker and the peak file save)\n'
printf '  (overview: its wave, peaks and render; overview_window: the time it spent under a progress window of\n'
printf '   its own, scanning; copy_start: the start of the workspace copy, which runs beside what follows;\n'
printf '   show_views: the view and overview shown; command_state and recent_files: the menu updates of the open)\n'

# Where the window thread spends the open: a sample about every 2 ms, each counted once for every
# function of the program on its stack, as shares of all samples (those stopped in system code that cannot
# be unwound count in the total only), over RUNS opens of each kind. Sampling slows the open down, so only
# the shares mean something.
command -v python3 >/dev/null || { echo "no profile: python3 is missing"; exit 0; }
profile_report() { # title, file with the output of the profile runs
  local exe=$build/bin/open_bench.exe
  local base
  base=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/^ImageBase/ {print $2}')
  x86_64-w64-mingw32-nm -C --defined-only "$exe" | python3 -c '
import bisect, collections, sys
title, base, profile = sys.argv[1], int(sys.argv[2], 16), open(sys.argv[3]).read().splitlines()
symbols = sorted((int(a, 16), n.split("(")[0].strip()) for a, t, n in
                 (l.split(" ", 2) for l in sys.stdin if l.count(" ") >= 2) if t in "Tt")
starts = [a for a, _ in symbols]
def name(offset):  # a return address: the call lies just before it
    i = bisect.bisect_right(starts, base + int(offset, 16) - 1) - 1
    return symbols[i][1] if i >= 0 else "?"
seconds = [float(l.split("open_seconds=")[1].split()[0]) for l in profile if "open_seconds=" in l]
samples = [l.split() for l in profile if l.startswith("sample ")]
inclusive, unwound = collections.Counter(), 0
for s in samples:
    frames = {name(o) for o in s[2:]}
    unwound += bool(frames)
    inclusive.update(frames)
n = max(len(samples), 1)
print("%s: %d samples of %d opens, %.0f%% of them unwound into the program (an open took %.3f s while sampled)" %
      (title, len(samples), len(seconds), 100.0 * unwound / n, sum(seconds) / max(len(seconds), 1)))
skip = {"", "main", "mainCRTStartup", "__tmainCRTStartup", ".l_start"}
for f, c in inclusive.most_common():
    if f in skip or 100.0 * c / n < 3: continue
    print("  %5.1f%%  %s" % (100.0 * c / n, f))
# The same samples by the call of the open they lie in.
open_name, inside = "TMainForm::OpenDocument", collections.Counter()
for s in samples:
    frames = [name(o) for o in s[2:]]
    if open_name in frames:
        i = frames.index(open_name)
        inside[frames[i - 1] if i > 0 else "(the open itself)"] += 1
total = sum(inside.values())
print("  by the call of %s they lie in (shares of its %d samples):" % (open_name, total))
for f, c in inside.most_common():
    if 100.0 * c / max(total, 1) >= 1: print("    %5.1f%%  %s" % (100.0 * c / total, f))
' "$1" "$base" "$2"
}
: >"$work/open-profile-without.txt"
: >"$work/open-profile-with.txt"
for ((i = 0; i < runs; i++)); do
  rm -f "$kwp"
  open_once profile >>"$work/open-profile-without.txt"
  open_once profile >>"$work/open-profile-with.txt"
done
profile_report "profile of the open without .kwp" "$work/open-profile-without.txt"
profile_report "profile of the open with .kwp" "$work/open-profile-with.txt"
