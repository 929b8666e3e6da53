#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need from Debian's packages.
# Idempotent and non-interactive; runs apt-get through sudo unless already root.
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-tools
  wine wine32:i386 xvfb x11-utils imagemagick
  googletest libgtest-dev libbenchmark-dev
  ffmpeg libdv-bin zip python3 locales nlohmann-json3-dev fonts-wine
)

# --players: also the video players the README's quick start measures
# (scripts/player-first-frames.sh); neither the build nor the tests need them.
if [ "${1:-}" = --players ]; then
  packages+=(mpv vlc-bin vlc-plugin-base gstreamer1.0-tools gstreamer1.0-plugins-good)
fi

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q "${missing[@]}"
