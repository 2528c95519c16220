#!/bin/sh
# Mounts (or unmounts) a 192 KiB tmpfs that stands for a full disk in the tests. Never fails: without the
# right to mount, the marker file is missing and the test skips itself.
dir=$2
case $1 in
  mount)
    mkdir -p "$dir"
    if ! mountpoint -q "$dir"; then
      mount -t tmpfs -o size=192k tmpfs "$dir" 2>/dev/null || exit 0
    fi
    touch "$dir/.full-disk" ;;
  unmount)
    mountpoint -q "$dir" && umount "$dir" 2>/dev/null ;;
esac
exit 0
