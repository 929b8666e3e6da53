#!/usr/bin/env bash
# imagewerk-host watch ends on Ctrl+C as a person in a terminal ends it: the program, under
# Wine, gets SIGINT, sends nothing more, says how many sends it made and exits with 0.
#
#   bash watch_interrupted.sh BUILD_TREE
#
# Wine runs here directly, not through wine-run.sh, so that the signal reaches the program.
set -u
# shellcheck source=../../scripts/wine-env.sh
. "$(dirname "$0")/../../scripts/wine-env.sh"
wine_environment "$1"
bin=$1/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/vp-watch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/Plug-ins"
cp "$bin/Plug-ins/VideoPreview.iwe" "$bin/Plug-ins/FireWire.dll" "$work/Plug-ins/"
printf '[device]\nstandard = PAL\n[output]\nmonitor = no\n' >"$work/Plug-ins/FireWire.ini"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=640x360 -frames:v 1 "$work/picture.png"
windows() { echo "Z:${1//\//\\}"; }

wine "$bin/imagewerk-host.exe" watch "$(windows "$work/picture.png")" \
  --plugins "$(windows "$work/Plug-ins")" --preferences "$(windows "$work/preferences.json")" \
  </dev/null >"$work/output.txt" 2>&1 &
host=$!
for _ in $(seq 300); do
  grep -q "following the file" "$work/output.txt" && break
  sleep 0.1
done
kill -INT "$host"
status=0
for _ in $(seq 300); do
  kill -0 "$host" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$host" 2>/dev/null; then
  kill -KILL "$host"
  echo "watch did not end on SIGINT"
  status=1
fi
wait "$host"
exit_status=$?
cat "$work/output.txt"
[ "$exit_status" = 0 ] || { echo "exit status $exit_status, not 0"; status=1; }
grep -q "result 0: success" "$work/output.txt" || { echo "no send"; status=1; }
grep -q "watch: ended after 1 sends" "$work/output.txt" || { echo "no end line"; status=1; }
exit "$status"
