#!/usr/bin/env bash
# Runs the mutation test with any number of inputs per parser and prints, per parser, the inputs, how many
# were accepted and refused, and the crashes, hangs and wrong results (a crash or hang ends the run with
# a line naming the input). The inputs are the same on every run: the mutations use a fixed seed.
# Needs: the mingw toolchain and Wine of the build.
# Usage: bench/mutation.sh [INPUTS]     (default 10000 per parser)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
inputs=${1:-10000}
work=${BENCH_DIR:-/tmp/kestrune-mutation-bench}
build=${BENCH_BUILD:-$here/build-bench/x86_64}

deps=$("$here/scripts/build-deps.sh")
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_DEPS="$deps/x86_64" >/dev/null
cmake --build "$build" -j4 --target mutation_tests --target Corvash >/dev/null

# The view makes windows: Wine's null graphics driver and a null sound device, in a private prefix.
export WINEPREFIX=${WINEPREFIX:-/tmp/kestrune-wine-mutation-bench}
. "$here/bench/wine-bench-env.sh"

start=$(date +%s)
set +e
(cd "$build/bin" && KESTRUNE_MUTATION_INPUTS=$inputs WINEDEBUG=-all "$WINELOADER" ./mutation_tests.exe </dev/null) \
  2>&1 | tr -d '\r' >"$work/run.log"
status=${PIPESTATUS[0]}
set -e
grep -E '^(MUTATION|CRASH|HANG)|Failure|: ' "$work/run.log" | grep -vE '^\[|^Running|^Note' | sed 's/^MUTATION //' || true
echo "inputs per parser: $inputs; seconds: $(( $(date +%s) - start )); exit status: $status"
exit "$status"
