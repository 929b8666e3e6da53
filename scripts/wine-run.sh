#!/usr/bin/env bash
# Runs a Win32 program under 32-bit Wine with the project's prefix and quiet defaults.
# scripts/test.sh sets DISPLAY and WINEPREFIX and keeps one wineserver alive; a developer
# running ctest alone gets the same defaults.
#
# The program's output goes through a file: Wine's service processes, started by whichever
# program needs them first, inherit its output and keep it open after it ends, and a caller
# reading a pipe (ctest, a shell pipeline) would then wait on them.
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml="}
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/wineprefix}

output=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$output"' EXIT
wine "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
exit $status
