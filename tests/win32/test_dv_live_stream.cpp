// The device's live DV stream: with a stream port in its settings, the running device serves
// the last frame shown, whole DV frames at the frame rate, to every player that connects on
// loopback. ffmpeg plays it from the Linux side (live_stream_player.sh, which runs this
// program, starts it on request); the other players are sockets of the test itself.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "firewire/dv/dv25.h"
#include "firewire/library/device_status.h"
#include "interface/device_library.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/loopback_port.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::DeviceIni;
using test_support::DirectDevice;
using test_support::FreePort;
using test_support::ReadTextFile;
using test_support::WriteTextFile;

constexpr int kPlayerFrames = 10;
constexpr int kWaitSeconds = 10;          // for a log line or a player's bytes
constexpr int kFfmpegAnswerSeconds = 90;  // the wrapper gives ffmpeg 30 of them
constexpr double kLeastPsnr = 30.0;       // RGB after DV25 and ffmpeg's decoder, smooth pictures

class Winsock {
public:
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};
const Winsock kWinsock;

sockaddr_in Loopback(int port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(u_short(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket on loopback, owned; a player or a squatter on a port.
class Endpoint {
public:
    Endpoint() : socket_(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
    ~Endpoint() { Close(); }
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    SOCKET get() const { return socket_; }
    void Close() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }
    bool Connect(int port) {
        const sockaddr_in address = Loopback(port);
        return connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    int LocalPort() const {
        sockaddr_in address = {};
        int length = sizeof address;
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    // Exactly `count` bytes, or fewer when the time or the connection ran out.
    std::vector<uint8_t> Read(size_t count, int seconds) {
        const DWORD timeoutMs = DWORD(seconds) * 1000;
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
                   sizeof timeoutMs);
        std::vector<uint8_t> bytes(count);
        size_t got = 0;
        while (got < count) {
            const int n =
                recv(socket_, reinterpret_cast<char*>(bytes.data() + got), int(count - got), 0);
            if (n <= 0) break;
            got += size_t(n);
        }
        bytes.resize(got);
        return bytes;
    }

private:
    SOCKET socket_;
};

struct Standard {
    const char* name;
    dv25::System system;
    int lines;
};
const Standard kNtsc{"NTSC", dv25::System::k525_60, device_api::kNtscLines};
const Standard kPal{"PAL", dv25::System::k625_50, device_api::kPalLines};

double PeriodSeconds(dv25::System system) {
    const dv25::FrameRate rate = dv25::FramesPerSecond(system);
    return double(rate.denominator) / double(rate.numerator);
}

// A device frame (blue, green, red, the bottom line first) of soft gradients that DV25 keeps
// well; `turn` gives pictures that differ from each other everywhere.
std::vector<uint8_t> SmoothFrame(int lines, int turn) {
    std::vector<uint8_t> frame(size_t(lines) * device_api::kFrameLineBytes);
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < device_api::kFrameWidth; ++x) {
            uint8_t* p =
                &frame[size_t(lines - 1 - y) * device_api::kFrameLineBytes + size_t(x) * 3];
            const int across = x * 200 / device_api::kFrameWidth, down = y * 200 / lines;
            p[0] = uint8_t(turn == 0 ? 30 + down : 220 - across);
            p[1] = uint8_t(turn == 0 ? 40 + across : 30 + down / 2);
            p[2] = uint8_t(turn == 0 ? 200 - down / 2 : 50 + across);
        }
    }
    return frame;
}

std::vector<uint8_t> DvOf(const std::vector<uint8_t>& frame, const Standard& standard) {
    std::vector<uint8_t> dif(dv25::FrameBytes(standard.system));
    EXPECT_TRUE(dv25::EncodeFrame(frame.data(), standard.system, dv25::AspectRatio::k4x3,
                                  dv25::ByteSpan(dif.data(), dif.size())));
    return dif;
}

// PSNR of ffmpeg's rgb24 picture (top line first) against a device frame.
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
    return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

// A private device library whose settings ask for a live stream, running; stopped before it
// is let go, so that its stream ends and the library can unload.
class StreamingDevice {
public:
    StreamingDevice(const Standard& standard, const std::string& output)
        : ini_(DeviceIni(standard.name) + output), device_("", &ini_) {
        device_.Start();
    }
    explicit StreamingDevice(const Standard& standard, int port)
        : StreamingDevice(standard, "stream_port = " + std::to_string(port) + "\n") {}
    ~StreamingDevice() { device_.ChangeState(0); }

    int32_t Show(const std::vector<uint8_t>& frame) const {
        return device_.ShowImage(frame.data());
    }
    int32_t Stop() const { return device_.ChangeState(0); }
    std::string Log() const { return test_support::DeviceLog(device_.folder()); }
    bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
    // Waits for a line that a thread of the device writes.
    bool LogGets(const std::string& text) const {
        for (auto end = Clock::now() + std::chrono::seconds(kWaitSeconds); Clock::now() < end;) {
            if (LogHas(text)) return true;
            Sleep(50);
        }
        return false;
    }

private:
    std::string ini_;
    DirectDevice device_;
};

// The player's side of live_stream_player.sh: a request file, then its answer.
class FfmpegPlayer {
public:
    FfmpegPlayer() {
        char folder[MAX_PATH] = "";
        if (GetEnvironmentVariableA("VP_PLAYER_EXCHANGE", folder, MAX_PATH) > 0) {
            exchange_ = test_support::Widen(folder);
        }
    }
    bool available() const { return !exchange_.empty(); }

    // ffmpeg's exit status and the frames it decoded, rgb24; false when no answer came.
    bool Play(int port, int frames, int& status, std::string& decoded) {
        const std::wstring n = std::to_wstring(requests_++);
        const std::wstring request = exchange_ + L"\\request-" + n;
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

private:
    std::wstring exchange_;
    int requests_ = 0;
};

class LiveStreamInFfmpeg : public ::testing::TestWithParam<Standard> {};

// The frame shown last, not the one before it, is what the player decodes, every frame.
TEST_P(LiveStreamInFfmpeg, DecodesToTheFrameShownLast) {
    const Standard& standard = GetParam();
    static FfmpegPlayer player;
    ASSERT_TRUE(player.available()) << "run through tests/win32/live_stream_player.sh";
    const int port = FreePort();
    StreamingDevice device(standard, port);
    const std::vector<uint8_t> before = SmoothFrame(standard.lines, 0);
    const std::vector<uint8_t> shown = SmoothFrame(standard.lines, 1);
    ASSERT_EQ(device.Show(before), fwsim::kOk);
    ASSERT_EQ(device.Show(shown), fwsim::kOk);

    int status = -1;
    std::string decoded;
    ASSERT_TRUE(player.Play(port, kPlayerFrames, status, decoded)) << "ffmpeg gave no answer";
    ASSERT_EQ(status, 0) << "ffmpeg's exit status";
    const size_t pictureBytes = size_t(standard.lines) * device_api::kFrameWidth * 3;
    ASSERT_EQ(decoded.size(), kPlayerFrames * pictureBytes);
    for (int i = 0; i < kPlayerFrames; ++i) {
        const auto* rgb = reinterpret_cast<const uint8_t*>(decoded.data()) + i * pictureBytes;
        const double ofShown = PsnrAgainst(rgb, shown, standard.lines);
        EXPECT_GE(ofShown, kLeastPsnr) << "frame " << i;
        EXPECT_LT(PsnrAgainst(rgb, before, standard.lines), ofShown - 10.0) << "frame " << i;
    }
    // ffmpeg closes its end once it has its frames.
    EXPECT_TRUE(device.LogGets(" left (the connection was reset, WSAECONNRESET 10054)"))
        << device.Log();
}

INSTANTIATE_TEST_SUITE_P(Device, LiveStreamInFfmpeg, ::testing::Values(kNtsc, kPal),
                         test_support::CaseName());

// Whole DV frames of the picture shown, from a frame boundary on, no faster than the frame
// rate; a new frame replaces the old one in the stream.
TEST(LiveStream, RepeatsTheLastFrameAtTheFrameRate) {
    const int port = FreePort();
    StreamingDevice device(kNtsc, port);
    const std::vector<uint8_t> first = SmoothFrame(kNtsc.lines, 0);
    const std::vector<uint8_t> second = SmoothFrame(kNtsc.lines, 1);
    const size_t frameBytes = dv25::FrameBytes(kNtsc.system);
    ASSERT_EQ(device.Show(first), fwsim::kOk);

    Endpoint player;
    ASSERT_TRUE(player.Connect(port));
    const Clock::time_point start = Clock::now();
    const std::vector<uint8_t> firstDv = DvOf(first, kNtsc);
    for (int i = 0; i < kPlayerFrames; ++i) {
        ASSERT_TRUE(player.Read(frameBytes, kWaitSeconds) == firstDv) << "frame " << i;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(seconds, 0.9 * (kPlayerFrames - 1) * PeriodSeconds(kNtsc.system));

    ASSERT_EQ(device.Show(second), fwsim::kOk);
    const std::vector<uint8_t> secondDv = DvOf(second, kNtsc);
    bool replaced = false;
    for (int i = 0; i < kPlayerFrames && !replaced; ++i) {
        const std::vector<uint8_t> frame = player.Read(frameBytes, kWaitSeconds);
        ASSERT_TRUE(frame == firstDv || frame == secondDv) << "frame " << i << " is neither";
        replaced = frame == secondDv;
    }
    EXPECT_TRUE(replaced);
}

// A player that connects and never reads fills its socket and then misses frames: showing
// frames goes on at once, and another player still gets every frame whole.
TEST(LiveStream, APlayerThatNeverReadsHoldsUpNothing) {
    const int port = FreePort();
    StreamingDevice device(kPal, port);
    const std::vector<uint8_t> frames[] = {SmoothFrame(kPal.lines, 0), SmoothFrame(kPal.lines, 1)};
    ASSERT_EQ(device.Show(frames[0]), fwsim::kOk);
    Endpoint stuck;
    const int smallest = 1;
    setsockopt(stuck.get(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&smallest),
               sizeof smallest);
    ASSERT_TRUE(stuck.Connect(port));
    Sleep(500);  // long enough for the device to fill the stuck player's buffers

    constexpr int kShows = 50;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kShows; ++i) {
        ASSERT_EQ(device.Show(frames[i % 2]), fwsim::kOk) << "show " << i;
    }
    // Encoding alone takes some milliseconds a frame; a wait on the stuck player never ends.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 30.0);

    Endpoint reader;
    ASSERT_TRUE(reader.Connect(port));
    const std::vector<uint8_t> lastDv = DvOf(frames[(kShows - 1) % 2], kPal);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(reader.Read(lastDv.size(), kWaitSeconds) == lastDv) << "frame " << i;
    }
}

struct LeavingCase {
    const char* name;
    bool midFrame;  // goes with bytes of a frame unread, as a player that was killed does
};

const LeavingCase kLeavings[] = {{"BetweenFrames", false}, {"MidFrame", true}};

class LiveStreamLeaving : public ::testing::TestWithParam<LeavingCase> {};

// A player that goes is logged, and the stream goes on for the next one.
TEST_P(LiveStreamLeaving, IsLoggedAndTheStreamGoesOn) {
    const LeavingCase& c = GetParam();
    const int port = FreePort();
    StreamingDevice device(kNtsc, port);
    const std::vector<uint8_t> frame = SmoothFrame(kNtsc.lines, 0);
    ASSERT_EQ(device.Show(frame), fwsim::kOk);
    const std::vector<uint8_t> dv = DvOf(frame, kNtsc);

    std::string name;
    {
        Endpoint player;
        ASSERT_TRUE(player.Connect(port));
        name = "stream: player 127.0.0.1:" + std::to_string(player.LocalPort());
        ASSERT_TRUE(player.Read(c.midFrame ? dv.size() / 2 : dv.size(), kWaitSeconds).size() ==
                    (c.midFrame ? dv.size() / 2 : dv.size()));
    }
    EXPECT_TRUE(device.LogGets(name + " left (the connection was reset, WSAECONNRESET 10054)"))
        << device.Log();

    EXPECT_EQ(device.Show(frame), fwsim::kOk);
    Endpoint next;
    ASSERT_TRUE(next.Connect(port));
    EXPECT_TRUE(next.Read(dv.size(), kWaitSeconds) == dv);
}

INSTANTIATE_TEST_SUITE_P(Device, LiveStreamLeaving, ::testing::ValuesIn(kLeavings),
                         test_support::CaseName());

TEST(LiveStream, EndsWhenTheDeviceStops) {
    const int port = FreePort();
    StreamingDevice device(kNtsc, port);
    ASSERT_EQ(device.Show(SmoothFrame(kNtsc.lines, 0)), fwsim::kOk);
    EXPECT_TRUE(device.LogHas("stream: listening on 127.0.0.1:" + std::to_string(port)));
    ASSERT_EQ(device.Stop(), fwsim::kOk);
    EXPECT_TRUE(device.LogHas("stream: stopped"));
    Endpoint late;
    EXPECT_FALSE(late.Connect(port));
}

// A port another program holds: the device says so and shows its frames all the same.
TEST(LiveStream, OnATakenPortIsLoggedAndNotFatal) {
    Endpoint squatter;
    const int port = FreePort();
    const sockaddr_in address = Loopback(port);
    ASSERT_EQ(bind(squatter.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(squatter.get(), 1), 0);
    StreamingDevice device(kNtsc, port);
    EXPECT_EQ(device.Show(SmoothFrame(kNtsc.lines, 0)), fwsim::kOk);
    EXPECT_TRUE(device.LogHas("stream: no stream on 127.0.0.1:" + std::to_string(port) + ": "))
        << device.Log();
}

struct SettingCase {
    const char* name;
    const char* output;  // the [output] lines, PORT standing for a free port
    const char* logged;  // a line the log must hold ("" for none)
    bool listens;
};

const SettingCase kSettings[] = {
    {"NoPort", "", "", false},
    {"PortZero", "stream_port = 0\n", "", false},
    {"TooHigh", "stream_port = 65536\n", "stream_port \"65536\" is not a TCP port", false},
    {"Negative", "stream_port = -5\n", "stream_port \"-5\" is not a TCP port", false},
    {"Words", "stream_port = eight\n", "stream_port \"eight\" is not a TCP port", false},
    {"Loopback", "stream_port = PORT\n", "stream: listening on 127.0.0.1:PORT", true},
    {"EveryInterface", "stream_port = PORT\nstream_address = 0.0.0.0\n",
     "stream: listening on 0.0.0.0:PORT", true},
    {"LeadingZeros", "stream_port = PORT\nstream_address = 127.000.0.01\n",
     "stream: listening on 127.0.0.1:PORT", true},
    {"ThreeParts", "stream_port = PORT\nstream_address = 127.0.1\n",
     "stream_address \"127.0.1\" is not an IPv4 address", true},
    {"PartTooLarge", "stream_port = PORT\nstream_address = 127.0.0.256\n",
     "stream_address \"127.0.0.256\" is not an IPv4 address", true},
    {"Name", "stream_port = PORT\nstream_address = localhost\n",
     "stream_address \"localhost\" is not an IPv4 address", true},
};

std::string WithPort(std::string text, int port) {
    for (size_t at; (at = text.find("PORT")) != std::string::npos;) {
        text.replace(at, 4, std::to_string(port));
    }
    return text;
}

class LiveStreamSettings : public ::testing::TestWithParam<SettingCase> {};

// A refused address falls back to loopback; a refused port to no stream.
TEST_P(LiveStreamSettings, ChooseThePortAndInterface) {
    const SettingCase& c = GetParam();
    const int port = FreePort();
    StreamingDevice device(kNtsc, WithPort(c.output, port));
    EXPECT_EQ(device.Show(SmoothFrame(kNtsc.lines, 0)), fwsim::kOk);
    if (*c.logged != '\0') {
        EXPECT_TRUE(device.LogHas(WithPort(c.logged, port))) << device.Log();
    }
    EXPECT_EQ(device.LogHas("stream: listening on "), c.listens) << device.Log();
    Endpoint player;
    EXPECT_EQ(player.Connect(port), c.listens);
}

INSTANTIATE_TEST_SUITE_P(Device, LiveStreamSettings, ::testing::ValuesIn(kSettings),
                         test_support::CaseName());

}  // namespace
