#!/usr/bin/env bash
# Installs what is missing, builds both targets and starts Kestrune under Wine.
# Usage: scripts/start.sh [Kestrune arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-packages.sh"
bash "$here/scripts/build.sh"
export WINEPREFIX=${WINEPREFIX:-$HOME/.local/share/kestrune/wineprefix}
export KESTRUNE_WINE_GRAPHICS=x11
. "$here/scripts/wine-env.sh"
# Without a sound card Wine offers no device at all: use ALSA's null device, as the tests do.
if ! grep -qs '^ *[0-9]' /proc/asound/cards && [ -z "${ALSA_CONFIG_PATH:-}" ]; then
  mkdir -p "$WINEPREFIX"
  printf '</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n' >"$WINEPREFIX/asound-null.conf"
  export ALSA_CONFIG_PATH=$WINEPREFIX/asound-null.conf
  echo "start: no sound card found; playing to and recording from ALSA's null device" >&2
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "start: no X display; running under Xvfb" >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
    '. "$0/scripts/wine-env.sh"; kestrune_wine_prepare; kestrune_register_cd_engine "$0"; exec "$WINELOADER" "$0/build/x86_64/bin/Kestrune.exe" "$@"' "$here" "$@"
fi
kestrune_wine_prepare
kestrune_register_cd_engine "$here"
exec "$WINELOADER" "$here/build/x86_64/bin/Kestrune.exe" "$@"
