# Sourced by the benchmark scripts, with $here (the checkout), $work (the work folder) and WINEPREFIX set:
# Wine's null graphics driver and a null sound device in that prefix, one persistent server for the
# whole run (so no run shares the machine with Wine starting up), and the helper `winpath`.
mkdir -p "$work"
printf '</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n' >"$work/asound.conf"
export ALSA_CONFIG_PATH=$work/asound.conf
. "$here/scripts/wine-env.sh"
kestrune_wine_prepare
trap '"$WINESERVER" -k >/dev/null 2>&1 || true' EXIT
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
