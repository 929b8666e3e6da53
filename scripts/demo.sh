#!/usr/bin/env bash
# The demo: sets up what is missing, builds, and sends the generated test cards through the
# real module (VideoPreview.iwe) and the simulated device library (FireWire.dll) on an NTSC
# and a PAL device, for every placement and image size. Each frame the device library
# receives is kept as a PNG, all of them side by side in one labelled contact sheet, and one
# summary line per frame is printed.
#
#   bash scripts/demo.sh          the frames, the contact sheet and a picture of the dialog
#   bash scripts/demo.sh --show   "Video Preview..." on your own display: the dialog, then
#                                 the device's monitor window (close it to end)
#
# BUILD_ROOT chooses the build folder (default build/); the results go to $BUILD_ROOT/demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_ROOT:-$root/build}
show=no
case "${1:-}" in
  "") ;;
  --show) show=yes ;;
  *) echo "usage: bash scripts/demo.sh [--show]" >&2; exit 2 ;;
esac

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

bin="$build/win32/bin"
install_folder="$build/win32/VideoPreview"
out="$build/demo"
rm -rf "$out"
mkdir -p "$out/frames"

# Wine sees the Unix file system as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

host() { wine "$bin/imagewerk-host.exe" "$@" </dev/null; }

# A plug-ins folder holding a copy of the install folder, its device set to one standard and
# writing every frame it is sent into Frames/.
stage_device() {
  local folder=$1 standard=$2 monitor=$3
  mkdir -p "$folder"
  cp "$install_folder/VideoPreview.iwe" "$install_folder/FireWire.dll" "$folder/"
  sed -e "s/^standard = .*/standard = $standard/" \
      -e "s/^monitor = .*/monitor = $monitor/" \
      -e "s/^frames_folder =.*/frames_folder = Frames/" \
      "$install_folder/FireWire.ini" >"$folder/FireWire.ini"
}

if [ "$show" = yes ]; then
  if [ -z "${DISPLAY:-}" ]; then
    echo "demo: --show needs a display (DISPLAY is not set)" >&2
    exit 2
  fi
  # shellcheck source=wine-env.sh
  . "$root/scripts/wine-env.sh"
  wine_environment "$build/win32"
  wineboot -i </dev/null >/dev/null 2>&1
  stage_device "$out/show/Plug-ins" NTSC yes
  host run "Video Preview..." --document card:ntsc-720x480-rgb \
    --plugins "$(windows_path "$out/show/Plug-ins")" \
    --preferences "$(windows_path "$out/show/preferences.json")" --stay-open || true
  exit 0
fi

# shellcheck source=wine-session.sh
. "$root/scripts/wine-session.sh"
wine_session_start "$build/win32"
trap wine_session_stop EXIT

# aspect | placement | label
placements=(
  "4:3|center|4x3 Center"
  "4:3|crop|4x3 Crop to 4x3"
  "4:3|letterbox|4x3 Letterbox"
  "4:3|crop-14:9|4x3 Crop to 14x9-Letterbox"
  "16:9|center|16x9 Center"
  "16:9|pillarbox|16x9 Pillarbox"
)
sizes=("none|Do Not Scale" "fit|Scale to Fit")
# card | aspect | placement | size, each on the device of its own standard
ntsc_cards=(
  "ntsc-720x480-rgb|4:3|center|none"
  "ntsc-wide-720x480-rgb|16:9|center|none"
  "ntsc-720x480-gray16|4:3|center|none"
  "ntsc-720x480-indexed|4:3|center|none"
  "hd-1920x1080-rgb48|16:9|center|fit"
)
pal_cards=(
  "pal-720x576-rgb|4:3|center|none"
  "pal-wide-720x576-rgb|16:9|center|none"
  "pal-720x576-gray|4:3|center|none"
  "hd-1920x1080-rgb-alpha|16:9|pillarbox|fit"
)

frames=()
labels=()
failures=0
count=0

# Runs "Send Video Preview to Device" once and keeps the frame the device library wrote.
send_frame() {
  local standard=$1 card=$2 aspect=$3 placement=$4 size=$5 label=$6
  local folder="$out/devices/$standard" output summary status=0
  count=$((count + 1))
  local name
  name=$(printf '%02d-%s-%s-%s-%s-%s' "$count" "${standard,,}" "$card" "${aspect/:/x}" \
    "${placement/:/x}" "$size")
  rm -rf "$folder/Frames"
  output=$(host run "Send Video Preview to Device" --document "card:$card" \
    --plugins "$(windows_path "$folder")" \
    --preferences "$(windows_path "$out/devices/$standard.json")" \
    --set "aspect=$aspect" --set "placement=$placement" --set "size=$size" --set par=on \
    --scripted 2>&1) || status=$?
  summary=$(printf '%s\n' "$output" | sed -n 's/^summary: //p')
  local written
  written=$(find "$folder/Frames" -name 'frame-*.bmp' 2>/dev/null | sort | tail -n 1)
  if [ "$status" -ne 0 ] || [ -z "$written" ]; then
    failures=$((failures + 1))
    printf '%-40s FAILED (exit %s): %s\n' "$name" "$status" "$(printf '%s' "$output" | tail -n 3 | tr '\n' ' ')"
    return
  fi
  # The device's frames are 720 pixels wide; the sheet shows them at the display's aspect.
  convert "$written" "$out/frames/$name.png"
  frames+=("$out/frames/$name.png")
  labels+=("$standard $label"$'\n'"$card")
  printf '%s: %s %s\n' "$name.png" "$standard" "$summary"
}

for standard in NTSC PAL; do
  stage_device "$out/devices/$standard" "$standard" no
  for entry in "${placements[@]}"; do
    IFS='|' read -r aspect placement label <<<"$entry"
    for size_entry in "${sizes[@]}"; do
      IFS='|' read -r size size_label <<<"$size_entry"
      send_frame "$standard" hd-1920x1080-rgb "$aspect" "$placement" "$size" \
        "$label, $size_label"
    done
  done
  if [ "$standard" = NTSC ]; then cards=("${ntsc_cards[@]}"); else cards=("${pal_cards[@]}"); fi
  for entry in "${cards[@]}"; do
    IFS='|' read -r card aspect placement size <<<"$entry"
    send_frame "$standard" "$card" "$aspect" "$placement" "$size" "$aspect $placement $size"
  done
done

# The dialog as the real module draws it, set for a widescreen document on a 4:3 device.
stage_device "$out/dialog/Plug-ins" NTSC no
host run "Video Preview..." --document card:hd-1920x1080-rgb \
  --plugins "$(windows_path "$out/dialog/Plug-ins")" \
  --preferences "$(windows_path "$out/dialog/preferences.json")" \
  --dialog aspect=4:3,placement=letterbox,size=fit \
  --dialog-picture "$(windows_path "$out/dialog.png")" >"$out/dialog.log" 2>&1 || true

# The contact sheet: every frame scaled to its display aspect (4:3 or 16:9), labelled.
sheet_inputs=()
for i in "${!frames[@]}"; do
  thumb="${frames[$i]%.png}.thumb.png"
  case "${labels[$i]}" in
    *16x9*|*16:9*) geometry='384x216!' ;;
    *) geometry='288x216!' ;;
  esac
  convert "${frames[$i]}" -resize "$geometry" -gravity center -background '#303030' \
    -extent 384x216 "$thumb"
  sheet_inputs+=(-label "${labels[$i]}" "$thumb")
done
if [ "${#sheet_inputs[@]}" -gt 0 ]; then
  montage "${sheet_inputs[@]}" -tile 4x -geometry +6+6 -pointsize 13 \
    -background '#f0f0f0' -title "Video Preview: frames sent to the simulated device" \
    "$out/contact-sheet.png"
  rm -f "$out"/frames/*.thumb.png
fi

echo
echo "demo: ${#frames[@]} frames from the real module through FireWire.dll in $out/frames"
echo "demo: contact sheet $out/contact-sheet.png"
[ -f "$out/dialog.png" ] && echo "demo: the dialog $out/dialog.png"
if [ "$failures" -ne 0 ]; then
  echo "demo: $failures frames failed" >&2
  exit 1
fi
