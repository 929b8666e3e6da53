#!/usr/bin/env bash
# Sourced by the wrappers that run a Win32 test program under Wine and do for it on the Linux
# side what it cannot start itself. The program writes request-N files into an exchange folder
# that it finds in an environment variable (as a Z: path); for each, the wrapper's answer
# function runs and what it prints becomes answer-N, written whole by a rename. The wrapper
# ends with the program and gives its exit status.
#
#   serve_requests VARIABLE TAG ANSWER EMULATOR PROGRAM [ARGUMENTS...]
#
# ANSWER is called as `ANSWER REQUEST_FILE N`, with $exchange the folder.
serve_requests() {
  local variable=$1 tag=$2 answer=$3 emulator=$4
  shift 4
  exchange=$(mktemp -d "${TMPDIR:-/tmp}/$tag.XXXXXX")
  trap 'rm -rf "$exchange"' EXIT
  # Wine shows the Unix file system as drive Z:.
  export "$variable=Z:${exchange//\//\\}"

  "$emulator" "$@" &
  local program=$! served=0 request
  while kill -0 "$program" 2>/dev/null; do
    request="$exchange/request-$served"
    if [ ! -f "$request" ]; then
      sleep 0.1
      continue
    fi
    "$answer" "$request" "$served" >"$exchange/answer-$served.part"
    mv "$exchange/answer-$served.part" "$exchange/answer-$served"
    served=$((served + 1))
  done
  wait "$program"
}
