#!/usr/bin/env bash
# Runs a Win32 test program with a full disk at hand: a fresh folder whose subfolder Full is a
# 64 KB tmpfs of its own, named to the program (as a Windows path) in VP_FULL_DISK. Mounting
# needs root; without it the program runs all the same and its full-disk tests skip, saying why.
# Usage: with_full_disk.sh RUNNER PROGRAM [ARGUMENTS...]
set -u
folder=$(mktemp -d "${TMPDIR:-/tmp}/vp-full-disk.XXXXXX")
mkdir "$folder/Full"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64k vp-full-disk "$folder/Full" 2>/dev/null; then
  trap 'umount "$folder/Full"; rm -rf "$folder"' EXIT
  # Wine's drive Z: is the root of the Unix file system.
  export VP_FULL_DISK="Z:${folder//\//\\}"
else
  trap 'rm -rf "$folder"' EXIT
  echo "with_full_disk.sh: no 64 KB tmpfs could be mounted (root is needed); the full-disk tests skip"
fi
"$@"
