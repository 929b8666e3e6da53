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
