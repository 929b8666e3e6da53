#!/usr/bin/env bash
# Runs a Win32 test program under Wine and decodes DV for it with ffmpeg on the Linux side,
# which the program cannot start itself. For each request-N file the program writes into the
# exchange folder ("DV REFERENCE LINES": a DV file and the device frame it should show, both in
# the exchange folder, the frame as 720 pixels of blue, green, red, bottom line first),
# ffmpeg decodes the DV file's first frame and compares it with the frame; answer-N then holds
# ffmpeg's exit status and the average PSNR in dB it measured. Bounded: ffmpeg gets
# kDecoderSeconds per request, and the program waits for its answers with its own timeout.
#
#   bash dv_file_decoder.sh EMULATOR PROGRAM [ARGUMENTS...]
set -u
kDecoderSeconds=30
# shellcheck source=linux_requests.sh
. "$(dirname "$0")/linux_requests.sh"

decode() {
  local dv reference lines report psnr status=0
  read -r dv reference lines <"$1"
  report=$(timeout "$kDecoderSeconds" ffmpeg -nostdin -hide_banner -f dv -i "$exchange/$dv" \
    -f rawvideo -pix_fmt bgr24 -video_size "720x$lines" -i "$exchange/$reference" \
    -lavfi "[1:v]vflip[reference];[0:v]format=bgr24[decoded];[decoded][reference]psnr" \
    -frames:v 1 -f null - </dev/null 2>&1) || status=$?
  psnr=$(printf '%s\n' "$report" | sed -n 's/.*PSNR .* average:\([0-9.]*\).*/\1/p' | tail -1)
  echo "$status ${psnr:-0}"
}

serve_requests VP_DECODER_EXCHANGE vp-decoder decode "$@"
