# Sourced: prepares a Wine prefix for Kestrune and exports WINEPREFIX, WINEDEBUG and the loader.
# Never the `wine` wrapper: it picks the 32-bit loader, which this kernel cannot run.
# Inputs: WINEPREFIX (made when missing), KESTRUNE_WINE_GRAPHICS=null|x11 (default null).
export WINEDEBUG=${WINEDEBUG:--all}
export WINELOADER=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver
wine64() { "$WINELOADER" "$@"; }

kestrune_wine_prepare() {
  local fresh=0
  [ -f "$WINEPREFIX/system.reg" ] || fresh=1
  mkdir -p "$WINEPREFIX"
  # The server's and services' output must not hold a caller's pipe open.
  "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true   # already running
  if [ $fresh -eq 1 ]; then
    "$WINELOADER" wineboot -i </dev/null >/dev/null 2>&1
  else
    "$WINELOADER" cmd /c exit </dev/null >/dev/null 2>&1
  fi
  if [ "${KESTRUNE_WINE_GRAPHICS:-null}" = null ]; then
    "$WINELOADER" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  else
    "$WINELOADER" reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f </dev/null >/dev/null 2>&1 || true
    "$WINELOADER" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  fi
  "$WINELOADER" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f </dev/null >/dev/null 2>&1
}
