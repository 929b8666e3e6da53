#!/usr/bin/env bash
# Runs a Win32 test program under Wine and plays the part of a video player from the Linux
# side, which the program cannot start itself. For each request-N file the program writes
# into the exchange folder ("PORT FRAMES"), ffmpeg reads that many frames of DV from
# tcp://127.0.0.1:PORT and decodes them to raw RGB (rgb24, top line first) in decoded-N.rgb;
# answer-N then holds ffmpeg's exit status. Bounded: ffmpeg gets kPlayerSeconds per request,
# and the program waits for its answers with its own timeout.
#
#   bash live_stream_player.sh EMULATOR PROGRAM [ARGUMENTS...]
set -u
kPlayerSeconds=30
emulator=$1
shift
exchange=$(mktemp -d "${TMPDIR:-/tmp}/vp-player.XXXXXX")
trap 'rm -rf "$exchange"' EXIT
# Wine shows the Unix file system as drive Z:.
export VP_PLAYER_EXCHANGE="Z:${exchange//\//\\}"

"$emulator" "$@" &
program=$!
served=0
while kill -0 "$program" 2>/dev/null; do
  request="$exchange/request-$served"
  if [ ! -f "$request" ]; then
    sleep 0.1
    continue
  fi
  read -r port frames <"$request"
  status=0
  timeout "$kPlayerSeconds" ffmpeg -nostdin -loglevel error -f dv -i "tcp://127.0.0.1:$port" \
    -frames:v "$frames" -f rawvideo -pix_fmt rgb24 -y "$exchange/decoded-$served.rgb" \
    </dev/null || status=$?
  echo "$status" >"$exchange/answer-$served.part"
  mv "$exchange/answer-$served.part" "$exchange/answer-$served"
  served=$((served + 1))
done
wait "$program"
