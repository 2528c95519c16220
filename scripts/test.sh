#!/usr/bin/env bash
# Installs what is missing, builds both targets, checks the i686 export tables and runs every test
# under Wine in a private prefix. Usage: scripts/test.sh [ctest args...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

bash scripts/install-packages.sh
bash scripts/build.sh

echo "== export tables (i686)"
bash scripts/check-exports.sh build/i686
bin=build/i686/bin
bash scripts/check-exports.sh --pair $bin/ExportCheckGood.dll tests/exportcheck/fixture.def >/dev/null
if bash scripts/check-exports.sh --pair $bin/ExportCheckDecorated.dll tests/exportcheck/fixture.def >/dev/null; then
  echo "check-exports: a decorated export was not caught"; exit 1
fi

echo "== tests (x86_64 under Wine)"
run=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-test.XXXXXX")
export WINEPREFIX=$run/prefix
# The prefix links "My Documents" and the like into HOME: keep them inside the run.
export HOME=$run/home
mkdir -p "$HOME"
# A null sound card: one wave-out, one wave-in and a mixer, faster than real time.
printf '</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n' >"$run/asound.conf"
export ALSA_CONFIG_PATH=$run/asound.conf
. scripts/wine-env.sh
cleanup() { "$WINESERVER" -k >/dev/null 2>&1 || true; sleep 0.5; rm -rf "$run"; }
trap cleanup EXIT
kestrune_wine_prepare
# A test program that hangs (seen once: a Wine process that never finished exiting on a loaded machine,
# after every test in it had passed) is run once more; one that hangs twice fails.
ctest --test-dir build/x86_64 -j"$(nproc)" --timeout 300 --repeat after-timeout:2 --output-on-failure "$@"
