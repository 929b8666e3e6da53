#!/usr/bin/env bash
# Runs a Win32 program under 32-bit Wine with the project's prefix and quiet defaults.
# scripts/test.sh sets DISPLAY and WINEPREFIX and keeps one wineserver alive; a developer
# running ctest alone gets the same defaults.
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml="}
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/wineprefix}
exec wine "$@"
