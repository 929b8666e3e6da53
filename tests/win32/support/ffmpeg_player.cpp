/*
 * Exchanges numbered files with the program that runs ffmpeg: a request goes out, an answer with
 * the exit status is polled for, and the decoded picture data is read last. The folder comes from
 * the environment, and without it available() is false.
 */
#include "tests/win32/support/ffmpeg_player.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "interface/device_library.h"
#include "tests/win32/support/test_support.h"

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFfmpegAnswerSeconds = 90;  // the wrapper gives ffmpeg 30 of them

}  // namespace

FfmpegPlayer::FfmpegPlayer() {
    char folder[MAX_PATH] = "";
    if (GetEnvironmentVariableA("VP_PLAYER_EXCHANGE", folder, MAX_PATH) > 0)
        exchange_ = Widen(folder);
}

bool FfmpegPlayer::Play(int port, int frames, int& status, std::string& decoded) {
    // The number is used up even when the request fails, so that a late answer is never taken for
    // the next one.
    const std::wstring n = std::to_wstring(requests_++);
    const std::wstring request = exchange_ + L"\\request-" + n;
    // Written under another name and then renamed, so that the request never appears half written.
    if (!WriteTextFile(request + L".part",
                       std::to_string(port) + " " + std::to_string(frames) + "\n") ||
        !MoveFileW((request + L".part").c_str(), request.c_str())) {
        return false;
    }
    std::string answer;
    for (auto end = Clock::now() + std::chrono::seconds(kFfmpegAnswerSeconds);
         !ReadTextFile(exchange_ + L"\\answer-" + n, answer);) {
        if (Clock::now() > end) return false;
        Sleep(100);
    }
    status = std::atoi(answer.c_str());
    ReadTextFile(exchange_ + L"\\decoded-" + n + L".rgb", decoded);
    return true;
}

double PsnrAgainst(const uint8_t* rgb, const std::vector<uint8_t>& frame, int lines) {
    double squares = 0.0;
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < device_api::kFrameWidth; ++x) {
            const uint8_t* d = rgb + (size_t(y) * device_api::kFrameWidth + size_t(x)) * 3;
            const uint8_t* s =
                &frame[size_t(lines - 1 - y) * device_api::kFrameLineBytes + size_t(x) * 3];
            for (int c = 0; c < 3; ++c) {
                const double e = double(d[c]) - double(s[2 - c]);
                squares += e * e;
            }
        }
    }
    const double mean = squares / (double(lines) * device_api::kFrameWidth * 3);
    // A mean of 0 cannot be divided by; a mean square error of 1 gives about 48.1 dB.
    return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

}  // namespace test_support
