#!/usr/bin/env bash
# Installs from Debian's packages everything a fresh Debian 12 machine needs to build and test Kestrune.
# Idempotent: a second run installs nothing.
set -euo pipefail

pkgs=(
  cmake make ninja-build git ca-certificates
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine64 xvfb xauth
  googletest nasm dpkg-dev
  python3 python3-mutagen
)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo

ensure_deb_src() {
  # apt-get source needs deb-src entries; derive them from the binary ones when absent.
  if ! grep -rqsE '^(Types: .*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        $SUDO tee /etc/apt/sources.list.d/kestrune-src.sources >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
        $SUDO tee /etc/apt/sources.list.d/kestrune-src.list >/dev/null
    fi
    return 1
  fi
  return 0
}

need_update=0
ensure_deb_src || need_update=1
[ ${#missing[@]} -eq 0 ] || need_update=1
# An apt cache without source lists (fresh machine) needs one update before apt-get source works.
apt-cache showsrc libjpeg-turbo 2>/dev/null | grep -q '^Package:' || need_update=1

if [ $need_update -eq 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
