// ffmpeg as a player of the device's live stream, from the Linux side: the test program asks
// tests/win32/live_stream_player.sh, which runs it, for a number of frames from a port, and
// gets them decoded to rgb24 (top line first). Also what the tests check those frames with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class FfmpegPlayer {
public:
    FfmpegPlayer();
    bool available() const { return !exchange_.empty(); }

    // ffmpeg's exit status and the frames it decoded, rgb24; false when no answer came.
    bool Play(int port, int frames, int& status, std::string& decoded);

private:
    std::wstring exchange_;
    int requests_ = 0;
};

// PSNR of ffmpeg's rgb24 picture (top line first) against a device frame (blue, green, red,
// the bottom line first), 99 when they are the same.
double PsnrAgainst(const uint8_t* rgb, const std::vector<uint8_t>& frame, int lines);

}  // namespace test_support
