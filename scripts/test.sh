#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds everything and runs every test: the native
# tests of the platform-free code and the Win32 tests of the real DLL under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_ROOT:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

# shellcheck source=wine-session.sh
. "$root/scripts/wine-session.sh"
wine_session_start "$build/win32"
trap wine_session_stop EXIT

status=0
ctest --test-dir "$build/native" --output-on-failure -j "$(nproc)" || status=1
ctest --test-dir "$build/win32" --output-on-failure -j 4 || status=1
exit $status
