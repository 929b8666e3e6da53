#!/usr/bin/env bash
# The long soak run on demand: thousands of commands in one host process, alternating both
# commands with random settings, documents of every mode and size, and device faults; then as
# many commands again in cycles of the dialog answered OK and Cancel, the about box, the
# no-device messages and a device that goes away and comes back; each run with the process's
# memory and window-system figures. Uses a built win32 tree (scripts/build.sh).
#
# usage: scripts/soak.sh [commands] [seed]     (default 5000 commands)
# BUILD_ROOT picks the build tree as in scripts/build.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_ROOT:-$root/build}
commands=${1:-5000}
seed=${2:-20261222}
program="$build/win32/bin/test_soak.exe"
[ -f "$program" ] || { echo "soak: $program is not built; run scripts/build.sh first" >&2; exit 2; }

source "$root/scripts/wine-session.sh"
wine_session_start "$build/win32"
trap wine_session_stop EXIT
cd "$build/win32/bin"
# About 25 commands a second; the ctest timeout does not apply here.
VP_SOAK_COMMANDS=$commands VP_SOAK_SEED=$seed wine "$program" </dev/null
