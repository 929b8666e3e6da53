#!/usr/bin/env bash
# Sourced by the scripts that run Win32 programs: the one rule for their Wine environment.
# Each Win32 build tree has its own Wine prefix, <build tree>/wineprefix, so build trees side
# by side (BUILD_ROOT) never share or disturb each other's prefix.

# wine_environment BUILD_TREE: exports the 32-bit Wine settings and the tree's prefix.
wine_environment() {
  local build_tree
  build_tree=$(cd "$1" && pwd)  # Wine takes absolute prefixes only
  export WINEARCH=win32
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml="}
  export WINEPREFIX="$build_tree/wineprefix"
}

# wine_prefix_fonts: makes Wine's own fonts visible in the prefix. Debian's fonts-wine puts
# them (Tahoma, which the dialogs' "MS Shell Dlg" stands for, and Marlett, whose symbols draw
# the caption buttons) in /usr/share/wine/fonts, while this Wine looks for them beside its
# data folder, in /usr/share/fonts, where they are not: caption buttons then show Marlett's
# letters ("0 1 r") in another font. Wine also loads every font in the prefix's Fonts folder,
# so each of its fonts is linked there once, after wineboot has made the prefix.
wine_prefix_fonts() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" font
  [ -d "$fonts" ] || return 0
  for font in /usr/share/wine/fonts/*; do
    [ -e "$font" ] || continue
    [ -e "$fonts/${font##*/}" ] || ln -s "$font" "$fonts/${font##*/}"
  done
}
