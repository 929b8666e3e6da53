#!/usr/bin/env bash
# The demo: sets up what is missing, builds, and sends the generated test cards through the
# real module (VideoPreview.iwe) and the simulated device library (FireWire.dll) on an NTSC
# and a PAL device, for every placement and image size. Each frame the device library
# receives is kept as a PNG, all of them side by side in one labelled contact sheet, and one
# summary line per frame is printed. The DV stream the device writes for each frame (a
# second of it) is kept too, decoded by ffmpeg into a second contact sheet with each
# stream's PSNR against its frame, and joined into one playable stream per standard.
#
#   bash scripts/demo.sh          the frames, the contact sheet and pictures of the dialog
#                                 and of the display output on the second display
#   bash scripts/demo.sh --show   the editor window on your own display, with a test card
#                                 open: File > Export runs the commands on a device whose
#                                 monitor window and live stream (tcp://127.0.0.1:5093) stay
#                                 up for the whole session; close the editor to end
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
mkdir -p "$out/frames" "$out/dv"

# Wine sees the Unix file system as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

host() { wine "$bin/imagewerk-host.exe" "$@" </dev/null; }

# A plug-ins folder holding a copy of the install folder, its device set to one standard and
# aspect (4:3 or 16:9, which the DV stream is flagged with) and writing every frame it is sent
# into Frames/, as a BMP and as a second of DV stream.
stage_device() {
  local folder=$1 standard=$2 aspect=$3 monitor=$4
  mkdir -p "$folder"
  cp "$install_folder/VideoPreview.iwe" "$install_folder/FireWire.dll" "$folder/"
  sed -e "s/^standard = .*/standard = $standard/" \
      -e "s/^aspect = .*/aspect = $aspect/" \
      -e "s/^monitor = .*/monitor = $monitor/" \
      -e "s/^frames_folder =.*/frames_folder = Frames/" \
      -e "s/^dv_folder =.*/dv_folder = Frames/" \
      -e "s/^dv_seconds =.*/dv_seconds = 1/" \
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
  wine_prefix_fonts
  stage_device "$out/show/Plug-ins" NTSC 4:3 yes
  sed -i -e "s/^stream_port = .*/stream_port = 5093/" "$out/show/Plug-ins/FireWire.ini"
  echo "demo: the editor window; File > Export sends the card, ffplay tcp://127.0.0.1:5093 plays"
  host open card:ntsc-720x480-rgb \
    --plugins "$(windows_path "$out/show/Plug-ins")" \
    --preferences "$(windows_path "$out/show/preferences.json")" || true
  exit 0
fi

# shellcheck source=wine-session.sh
. "$root/scripts/wine-session.sh"
wine_session_start "$build/win32"
trap wine_session_stop EXIT

# aspect | placement | label, in the dialog's words
placements=(
  "4:3|center|4:3 Center"
  "4:3|crop|4:3 Crop to 4:3"
  "4:3|letterbox|4:3 Letterbox"
  "4:3|crop-14:9|4:3 Crop to 14:9/Letterbox"
  "16:9|center|16:9 Center"
  "16:9|pillarbox|16:9 Pillarbox"
)
sizes=("none|Do Not Scale" "fit|Scale to Fit")

# The sheets' label of a placement and a size, such as "4:3 Center, Do Not Scale".
label_of() {
  local aspect=$1 placement=$2 size=$3 entry a p l z size_label
  for entry in "${placements[@]}"; do
    IFS='|' read -r a p l <<<"$entry"
    if [ "$a" = "$aspect" ] && [ "$p" = "$placement" ]; then break; fi
    l="$aspect $placement"
  done
  for entry in "${sizes[@]}"; do
    IFS='|' read -r z size_label <<<"$entry"
    if [ "$z" = "$size" ]; then break; fi
    size_label=$size
  done
  printf '%s, %s' "$l" "$size_label"
}
# card | aspect | placement | size, each on the device of its own standard and aspect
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
dv_pictures=()
labels=()
aspects=()
failures=0
count=0

# The PSNR in dB of a decoded picture against the frame, both as RGB, from ffmpeg's psnr
# filter: "average (red, green, blue)".
psnr_of() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$2" \
    -lavfi '[0:v]format=rgb24[decoded];[1:v]format=rgb24[frame];[decoded][frame]psnr' \
    -f null - 2>&1 |
    sed -n 's/.*PSNR r:\([0-9.inf]*\) g:\([0-9.inf]*\) b:\([0-9.inf]*\) average:\([0-9.inf]*\).*/\4 dB (red \1, green \2, blue \3)/p' |
    tail -n 1
}

# Runs "Send Video Preview to Device" once and keeps the frame and the DV stream the device
# library wrote, the stream's first frame decoded by ffmpeg.
send_frame() {
  local standard=$1 card=$2 aspect=$3 placement=$4 size=$5
  local label
  label=$(label_of "$aspect" "$placement" "$size")
  local folder="$out/devices/$standard-${aspect/:/x}" output summary status=0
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
  local written stream
  written=$(find "$folder/Frames" -name 'frame-*.bmp' 2>/dev/null | sort | tail -n 1)
  stream=$(find "$folder/Frames" -name 'frame-*.dv' 2>/dev/null | sort | tail -n 1)
  if [ "$status" -ne 0 ] || [ -z "$written" ] || [ -z "$stream" ]; then
    failures=$((failures + 1))
    printf '%-40s FAILED (exit %s): %s\n' "$name" "$status" "$(printf '%s' "$output" | tail -n 3 | tr '\n' ' ')"
    return
  fi
  # The device's frames are 720 pixels wide; the sheet shows them at the display's aspect.
  convert "$written" "$out/frames/$name.png"
  cp "$stream" "$out/dv/$name.dv"
  ffmpeg -nostdin -loglevel error -f dv -i "$out/dv/$name.dv" -frames:v 1 -y \
    "$out/dv/$name.png"
  frames+=("$out/frames/$name.png")
  dv_pictures+=("$out/dv/$name.png")
  labels+=("$standard $label"$'\n'"$card")
  aspects+=("$aspect")
  printf '%s: %s %s\n' "$name.png" "$standard" "$summary"
  # The stream says the aspect it was sent at, so that a player shows it unsqueezed.
  local dar
  dar=$(ffprobe -v error -select_streams v:0 -show_entries stream=display_aspect_ratio \
    -of default=noprint_wrappers=1:nokey=1 "$out/dv/$name.dv")
  printf '%s: DV stream DAR %s, PSNR against the frame %s\n' "$name.dv" "$dar" \
    "$(psnr_of "$out/dv/$name.png" "$out/frames/$name.png")"
  if [ "$dar" != "$aspect" ]; then
    failures=$((failures + 1))
    printf '%-40s FAILED: the DV stream reads DAR %s, sent at %s\n' "$name.dv" "$dar" "$aspect"
  fi
}

for standard in NTSC PAL; do
  for aspect in 4:3 16:9; do
    stage_device "$out/devices/$standard-${aspect/:/x}" "$standard" "$aspect" no
  done
  for entry in "${placements[@]}"; do
    IFS='|' read -r aspect placement _ <<<"$entry"
    for size_entry in "${sizes[@]}"; do
      IFS='|' read -r size _ <<<"$size_entry"
      send_frame "$standard" hd-1920x1080-rgb "$aspect" "$placement" "$size"
    done
  done
  if [ "$standard" = NTSC ]; then cards=("${ntsc_cards[@]}"); else cards=("${pal_cards[@]}"); fi
  for entry in "${cards[@]}"; do
    IFS='|' read -r card aspect placement size <<<"$entry"
    send_frame "$standard" "$card" "$aspect" "$placement" "$size"
  done
done

# The dialog as the real module draws it, set for a widescreen document on a 4:3 device.
stage_device "$out/dialog/Plug-ins" NTSC 4:3 no
host run "Video Preview..." --document card:hd-1920x1080-rgb \
  --plugins "$(windows_path "$out/dialog/Plug-ins")" \
  --preferences "$(windows_path "$out/dialog/preferences.json")" \
  --dialog aspect=4:3,placement=letterbox,size=fit \
  --dialog-picture "$(windows_path "$out/dialog.png")" >"$out/dialog.log" 2>&1 || true

# The display output: the 4:3 card on the second display, full screen as on a television on
# the graphics card's HDMI output, black at its sides, and a picture of that display taken
# from the screen.
show_on_display() {
  local folder="$out/display/Plug-ins" rect log host_pid
  stage_device "$folder" NTSC 4:3 no
  sed -i -e "s/^display = .*/display = 2/" "$folder/FireWire.ini"
  host displays | tee "$out/displays.txt" || true
  # "2   \\.\DISPLAY2     1920x1080   0,0   no": the second display's rectangle.
  rect=$(awk '$1 == 2 { split($4, p, ","); print $3 "+" p[1] "+" p[2] }' "$out/displays.txt")
  if [ -z "$rect" ]; then
    echo "demo: the system reports no second display; no picture of the display output" >&2
    failures=$((failures + 1))
    return 0
  fi
  host run "Send Video Preview to Device" --document card:ntsc-720x480-rgb \
    --plugins "$(windows_path "$folder")" \
    --preferences "$(windows_path "$out/display/preferences.json")" \
    --stay-open >"$out/display.log" 2>&1 &
  host_pid=$!
  log="$folder/FireWire.log"
  for _ in $(seq 100); do
    grep -q "shown on display 2" "$log" 2>/dev/null && break
    sleep 0.2
  done
  sleep 1  # the host's message loop paints the window
  import -window root -crop "$rect" +repage "$out/display-output.png" || true
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  if grep -q "shown on display 2" "$log" 2>/dev/null && [ -s "$out/display-output.png" ]; then
    echo "demo: $(grep -o "shown on display 2 ([^)]*)" "$log" | head -1)"
  else
    echo "demo: the display output did not show; see $log" >&2
    failures=$((failures + 1))
  fi
}
show_on_display

# A contact sheet of pictures in the order of the frames: each scaled to its display aspect
# (4:3 or 16:9) and labelled.
make_sheet() {
  local title=$1 sheet=$2 i thumb geometry
  shift 2
  local pictures=("$@") inputs=()
  for i in "${!pictures[@]}"; do
    thumb="${pictures[$i]%.png}.thumb.png"
    case "${aspects[$i]}" in
      16:9) geometry='384x216!' ;;
      *) geometry='288x216!' ;;
    esac
    convert "${pictures[$i]}" -resize "$geometry" -gravity center -background '#303030' \
      -extent 384x216 "$thumb"
    inputs+=(-label "${labels[$i]}" "$thumb")
  done
  if [ "${#inputs[@]}" -gt 0 ]; then
    montage "${inputs[@]}" -tile 4x -geometry +6+6 -pointsize 13 -background '#f0f0f0' \
      -title "$title" "$sheet"
    for i in "${!pictures[@]}"; do rm -f "${pictures[$i]%.png}.thumb.png"; done
  fi
}
make_sheet "Video Preview: frames sent to the simulated device" "$out/contact-sheet.png" \
  "${frames[@]}"
make_sheet "Video Preview: the device's DV streams, decoded by ffmpeg" \
  "$out/dv-contact-sheet.png" "${dv_pictures[@]}"

# One DV file holds one standard: a playable stream per standard, each frame's second in
# the order sent, and preview.dv the first of them (NTSC).
for standard in ntsc pal; do
  streams=("$out"/dv/*-"$standard"-*.dv)
  [ -e "${streams[0]}" ] && cat "${streams[@]}" >"$out/preview-$standard.dv"
done
[ -f "$out/preview-ntsc.dv" ] && cp "$out/preview-ntsc.dv" "$out/preview.dv"

echo
echo "demo: ${#frames[@]} frames from the real module through FireWire.dll in $out/frames"
echo "demo: contact sheet $out/contact-sheet.png"
echo "demo: DV streams in $out/dv, decoded by ffmpeg in $out/dv-contact-sheet.png"
for stream in "$out"/preview-ntsc.dv "$out"/preview-pal.dv "$out"/preview.dv; do
  [ -f "$stream" ] || continue
  echo "demo: $stream: $(ffprobe -v error -select_streams v:0 -show_entries \
    stream=codec_name,width,height,r_frame_rate,display_aspect_ratio:format=duration \
    -of compact=p=0:nk=0 "$stream" | tr '\n' ' ')"
done
[ -f "$out/dialog.png" ] && echo "demo: the dialog $out/dialog.png"
[ -f "$out/display-output.png" ] && echo "demo: the second display $out/display-output.png"
if [ "$failures" -ne 0 ]; then
  echo "demo: $failures frames or pictures failed" >&2
  exit 1
fi
