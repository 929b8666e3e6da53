#!/usr/bin/env bash
# How long each video player installed here takes from its start to its first decoded frame of
# the device's live stream, with its default settings and with the quick-start settings the
# README gives. A watch session on a generated picture serves the stream on loopback; each
# player is started three times for each setting and the median is printed.
#
#   bash scripts/player-first-frames.sh      (after scripts/build.sh; players from
#                                             bash scripts/setup.sh --players)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_ROOT:-$root/build}
port=${PORT:-5093}
url="tcp://127.0.0.1:$port"
# shellcheck source=wine-session.sh
. "$root/scripts/wine-session.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/vp-players.XXXXXX")
host_pid=
finish() {
  [ -n "$host_pid" ] && kill -INT "$host_pid" 2>/dev/null && wait "$host_pid"
  wine_session_stop >/dev/null 2>&1
  rm -rf "$work"
}
trap finish EXIT
wine_session_start "$build/win32" >/dev/null 2>&1
windows() { echo "Z:${1//\//\\}"; }

mkdir "$work/Plug-ins"
cp "$build/win32/VideoPreview/VideoPreview.iwe" "$build/win32/VideoPreview/FireWire.dll" \
  "$work/Plug-ins/"
printf '[device]\nstandard = NTSC\n[output]\nmonitor = no\nstream_port = %s\n' "$port" \
  >"$work/Plug-ins/FireWire.ini"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1920x1080 -frames:v 1 "$work/picture.png"
wine "$build/win32/bin/imagewerk-host.exe" watch "$(windows "$work/picture.png")" \
  --plugins "$(windows "$work/Plug-ins")" --preferences "$(windows "$work/preferences.json")" \
  </dev/null >"$work/watch.txt" 2>&1 &
host_pid=$!
for _ in $(seq 300); do grep -q "following the file" "$work/watch.txt" && break; sleep 0.1; done

now() { date +%s.%N; }
# seconds COMMAND...: from the start to the end of a command that ends at its first frame.
seconds() {
  local start
  start=$(now)
  timeout 20 "$@" >/dev/null 2>&1 </dev/null
  awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }'
}
# seconds_until TEXT COMMAND...: from the start to the first line of its output holding TEXT.
seconds_until() {
  local text=$1 start log="$work/player.log" pid
  shift
  start=$(now)
  "$@" >"$log" 2>&1 </dev/null &
  pid=$!
  for _ in $(seq 2000); do
    grep -q -- "$text" "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  local end
  end=$(now)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
median3() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
measure() {
  local label=$1 a b c
  shift
  a=$("$@")
  b=$("$@")
  c=$("$@")
  printf '  %-52s %6.2f s\n' "$label" "$(median3 "$a" "$b" "$c")"
}
as_user() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }

echo "first frame of $url (NTSC), median of three starts:"
quick="-f dv -probesize 32 -analyzeduration 0"
# shellcheck disable=SC2086
{
  measure "ffmpeg, defaults" seconds ffmpeg -nostdin -i "$url" -frames:v 1 -f null -
  measure "ffmpeg $quick" seconds ffmpeg -nostdin $quick -i "$url" -frames:v 1 -f null -
  if command -v ffplay >/dev/null; then
    measure "ffplay, defaults" seconds_until "n: *0 " ffplay -vf showinfo "$url"
    measure "ffplay $quick" seconds_until "n: *0 " ffplay $quick -vf showinfo "$url"
  fi
}
if command -v mpv >/dev/null; then
  measure "mpv, defaults" seconds mpv --vo=null --ao=null --frames=1 "$url"
  measure "mpv --demuxer-lavf-format=dv, small probe" seconds mpv --vo=null \
    --ao=null --frames=1 --demuxer-lavf-format=dv --demuxer-lavf-probesize=32 \
    --demuxer-lavf-analyzeduration=0 --cache=no "$url"
fi
if command -v cvlc >/dev/null; then
  measure "vlc, defaults" seconds_until "Received first picture" as_user cvlc -vv \
    --vout=dummy --aout=dummy "$url"
  measure "vlc --demux=rawdv" seconds_until "Received first picture" \
    as_user cvlc -vv --vout=dummy --aout=dummy --demux=rawdv "$url"
fi
if command -v gst-launch-1.0 >/dev/null && gst-inspect-1.0 dvdemux >/dev/null 2>&1; then
  measure "gst-launch-1.0 tcpclientsrc ! dvdemux ! dvdec" seconds gst-launch-1.0 -q \
    tcpclientsrc host=127.0.0.1 port="$port" ! dvdemux ! dvdec ! identity eos-after=1 ! fakesink
fi
