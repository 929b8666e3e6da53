#!/usr/bin/env bash
# The attacks on the files of the host and the device library, each as a user or another user
# of the machine would make it, with what it did before these were mended (as first measured)
# and what it does now, measured here: links planted beside the preferences file, a linked
# output folder, a linked or read-only preferences file, a damaged one and its kept copies, a
# lock holder killed. Runs inside a Wine session (scripts/wine-session.sh) on a built tree.
#
# usage: scripts/file-attacks.sh WIN32_BUILD_TREE
set -uo pipefail
bin=$(cd "$1/bin" && pwd)
host="$bin/imagewerk-host.exe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# host ARGS...: runs the host quietly; its exit status is the function's.
host() { wine "$host" "$@" </dev/null >"$work/out.txt" 2>&1; }

# report NAME BEFORE NOW: one attack's line.
report() { printf '  %s\n    before: %s\n    now:    %s\n' "$1" "$2" "$3"; }

# kept FILE TEXT: whether FILE still holds TEXT.
kept() { [ "$(cat "$1" 2>/dev/null)" = "$2" ] && echo kept || echo "changed or gone"; }

attack_dir() { rm -rf "$work/a"; mkdir -p "$work/a"; cd "$work/a" || exit 2; }

attack_dir
echo "the user's file" >keep.txt
ln -s keep.txt p.json.lock
host settings set size=fit --preferences p.json
report "link as p.json.lock to keep.txt, then settings set" \
  "exit 0, keep.txt deleted" "exit $?, keep.txt $(kept keep.txt "the user's file")"

attack_dir
echo "the user's notes" >notes.txt
ln -s notes.txt p.json.new
host settings set size=fit --preferences p.json
report "link as p.json.new to notes.txt, then settings set" \
  "exit 0, notes.txt filled with JSON and moved in as p.json" \
  "exit $?, notes.txt $(kept notes.txt "the user's notes"), p.json $([ -e p.json ] && echo made || echo not made)"

attack_dir
host settings set size=fit --preferences target.json
cp target.json before.json
ln -s target.json p.json
host settings set size=none --preferences p.json
status=$?
report "p.json a link to target.json, then settings set" \
  "exit 0, the link replaced by a plain file, target.json left with the old settings" \
  "exit $status, p.json $([ -L p.json ] && echo "still the link" || echo "no longer a link"), target.json $(cmp -s target.json before.json && echo unchanged || echo changed)"

attack_dir
host settings set size=fit --preferences p.json
cp p.json before.json
chmod 444 p.json
host settings set size=none --preferences p.json
status=$?
report "p.json read-only (mode 444), then settings set" \
  "exit 0, the file overwritten and its read-only mark cleared" \
  "exit $status, p.json $(cmp -s p.json before.json && echo unchanged || echo changed), mode $(stat -c %a p.json)"

attack_dir
echo 'garbage {' >p.json
host settings show --preferences p.json
show=$?
hint=$(grep -c 'settings reset" keeps it aside' "$work/out.txt")
host settings reset --preferences p.json
reset=$?
report "p.json damaged (garbage {), then settings show and settings reset" \
  "both exit 2 (\"is damaged ...\"), no hint of a way out" \
  "show exit $show with the hint $([ "$hint" -gt 0 ] && echo given || echo missing); reset exit $reset, $(ls p.json.damaged-* 2>/dev/null | wc -l) copy kept aside"

attack_dir
for n in $(seq 1 100); do echo "copy $n" >"p.json.damaged-$n"; done
for _ in 1 2 3; do
  echo 'garbage {' >p.json
  host settings reset --preferences p.json
done
report "100 damaged copies kept already, then three more damaged files reset" \
  "the 101st fails (\"could not be kept aside\", no reason)" \
  "exit $?, $(ls p.json.damaged-* | wc -l) copies left, the newest $(ls p.json.damaged-* | sed 's/.*-//' | sort -n | tail -1)"

attack_dir
mkdir plugins elsewhere
cp "$bin/Plug-ins/VideoPreview.iwe" "$bin/Plug-ins/FireWire.dll" plugins/
printf '[output]\nmonitor = no\nframes_folder = Frames\n' >plugins/FireWire.ini
ln -s "$work/a/elsewhere" plugins/Frames
host run "Send Video Preview to Device" --scripted --plugins plugins --preferences p.json
status=$?
report "Plug-ins/Frames a link to another folder, then a frame sent" \
  "frame-000001.bmp written into the other folder" \
  "exit $status, $(find elsewhere -type f | wc -l) files in the other folder, the log: $(grep -o 'Frames is a link[^,;]*' plugins/FireWire.log | head -1)"

cd "$bin" || exit 2
killed=$(wine "$bin/test_cli.exe" --gtest_filter='*KilledHolder*' </dev/null 2>&1 |
  grep -o 'held after [0-9]* ms' | head -1)
report "a host holding the lock killed, then the lock taken" \
  "taken over at once (the lock goes with its holder)" "${killed:-not measured}"
