#!/bin/sh
# Mounts (or unmounts) a 192 KiB tmpfs that stands for a full disk in the tests, or with mount-readonly
# a read-only one that stands for a folder that takes no file. Never fails: without the right to mount,
# the marker file (.full-disk or .read-only) is missing and the test skips itself.
dir=$2
case $1 in
  mount|mount-readonly)
    mkdir -p "$dir"
    if ! mountpoint -q "$dir"; then
      mount -t tmpfs -o size=192k tmpfs "$dir" 2>/dev/null || exit 0
    fi
    if [ "$1" = mount ]; then
      touch "$dir/.full-disk"
    elif touch "$dir/.read-only" 2>/dev/null; then
      mount -o remount,ro "$dir" 2>/dev/null || umount "$dir" 2>/dev/null
    fi ;;
  unmount)
    mountpoint -q "$dir" && umount "$dir" 2>/dev/null ;;
esac
exit 0
