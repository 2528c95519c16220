# Sourced: prepares a Wine prefix for Kestrune and exports WINEPREFIX, WINEDEBUG and the loader.
# Never the `wine` wrapper: it picks the 32-bit loader, which this kernel cannot run.
# Inputs: WINEPREFIX (made when missing), KESTRUNE_WINE_GRAPHICS=null|x11 (default null).
export WINEDEBUG=${WINEDEBUG:--all}
export WINELOADER=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver
wine64() { "$WINELOADER" "$@"; }

kestrune_wine_prepare() {
  mkdir -p "$WINEPREFIX"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$WINELOADER" wineboot -i </dev/null >/dev/null 2>&1
  fi
  # The server's and services' output must not hold a caller's pipe open.
  "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true   # already running
  local want=${KESTRUNE_WINE_GRAPHICS:-null} have
  have=$("$WINELOADER" reg query 'HKCU\Software\Wine\Drivers' /v Graphics </dev/null 2>/dev/null | tr -d '\r' |
         awk '$1 == "Graphics" {print $3}') || true
  [ -n "$have" ] || have=x11
  if [ "$want" != "$have" ]; then
    if [ "$want" = null ]; then
      "$WINELOADER" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
    else
      "$WINELOADER" reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f </dev/null >/dev/null 2>&1 || true
      "$WINELOADER" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    fi
    "$WINELOADER" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f </dev/null >/dev/null 2>&1
    # A desktop started under the old driver stays broken for the whole session: start a new one.
    "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    "$WINESERVER" -w </dev/null >/dev/null 2>&1 || true
    "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
  fi
  "$WINELOADER" cmd /c exit </dev/null >/dev/null 2>&1
}

# Registers the CD engine built in the checkout ($1) for the prefix's user, as its installer would:
# the rip and burn windows reach the drives through it.
kestrune_register_cd_engine() {
  local dll="$1/build/x86_64/bin/CdEngine.dll"
  [ -f "$dll" ] || return 0
  "$WINELOADER" regsvr32 /s "Z:${dll//\//\\}" </dev/null >/dev/null 2>&1 || echo "start: the CD engine could not be registered" >&2
}
