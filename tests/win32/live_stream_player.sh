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
# shellcheck source=linux_requests.sh
. "$(dirname "$0")/linux_requests.sh"

play() {
  local port frames status=0
  read -r port frames <"$1"
  timeout "$kPlayerSeconds" ffmpeg -nostdin -loglevel error -f dv -i "tcp://127.0.0.1:$port" \
    -frames:v "$frames" -f rawvideo -pix_fmt rgb24 -y "$exchange/decoded-$2.rgb" \
    </dev/null >&2 || status=$?
  echo "$status"
}

serve_requests VP_PLAYER_EXCHANGE vp-player play "$@"
