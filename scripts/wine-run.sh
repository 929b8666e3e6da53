#!/usr/bin/env bash
# wine-run.sh BUILD_TREE PROGRAM [ARGUMENTS...]: runs a Win32 program under 32-bit Wine in the
# prefix of the build tree it belongs to, with quiet defaults. The Win32 build names itself as
# BUILD_TREE when it makes this script the emulator of its test programs; scripts/test.sh
# sets DISPLAY and keeps one wineserver alive for the same prefix.
#
# The program's output goes through a file: Wine's service processes, started by whichever
# program needs them first, inherit its output and keep it open after it ends, and a caller
# reading a pipe (ctest, a shell pipeline) would then wait on them.
# shellcheck source=wine-env.sh
. "$(dirname "$0")/wine-env.sh"
wine_environment "$1"
shift

output=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$output"' EXIT
wine "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
exit $status
