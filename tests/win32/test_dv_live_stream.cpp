// The device's live DV stream: with a stream port in its settings, the running device serves
// the last frame shown, whole DV frames at the frame rate, to every player that connects on
// loopback. ffmpeg plays it from the Linux side (live_stream_player.sh, which runs this
// program, starts it on request); the other players are sockets of the test itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "firewire/dv/dv25.h"
#include "firewire/library/device_log.h"
#include "firewire/library/device_status.h"
#include "firewire/outputs/dv_stream_server.h"
#include "firewire/outputs/monitor_window.h"
#include "interface/device_library.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/ffmpeg_player.h"
#include "tests/win32/support/stream_clients.h"

namespace {

using Clock = std::chrono::steady_clock;
using fwsim::kMonitorWindowClass;
using test_support::ConnectFlood;
using test_support::DeviceIni;
using test_support::DirectDevice;
using test_support::Endpoint;
using test_support::FfmpegPlayer;
using test_support::FreePort;
using test_support::IdleConnections;
using test_support::PsnrAgainst;
using test_support::ReadTextFile;
using test_support::StreamingDevice;
using test_support::WriteTextFile;

constexpr int kPlayerFrames = 10;
constexpr int kWaitSeconds = 10;     // for a log line or a player's bytes
constexpr double kLeastPsnr = 30.0;  // RGB after DV25 and ffmpeg's decoder, smooth pictures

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

// One for the program: the requests are numbered across every test.
FfmpegPlayer& Ffmpeg() {
    static FfmpegPlayer player;
    return player;
}

size_t PictureBytes(const Standard& standard) {
    return size_t(standard.lines) * device_api::kFrameWidth * 3;
}

// ffmpeg's kPlayerFrames pictures decoded from the stream on the port, all there.
::testing::AssertionResult PlayedInFfmpeg(int port, const Standard& standard,
                                          std::string& decoded) {
    int status = -1;
    if (!Ffmpeg().Play(port, kPlayerFrames, status, decoded))
        return ::testing::AssertionFailure() << "ffmpeg gave no answer";
    if (status != 0) return ::testing::AssertionFailure() << "ffmpeg's exit status " << status;
    if (decoded.size() != kPlayerFrames * PictureBytes(standard))
        return ::testing::AssertionFailure() << "ffmpeg decoded " << decoded.size() << " bytes";
    return ::testing::AssertionSuccess();
}

class LiveStreamInFfmpeg : public ::testing::TestWithParam<Standard> {};

// The frame shown last, not the one before it, is what the player decodes, every frame.
TEST_P(LiveStreamInFfmpeg, DecodesToTheFrameShownLast) {
    const Standard& standard = GetParam();
    ASSERT_TRUE(Ffmpeg().available()) << "run through tests/win32/live_stream_player.sh";
    const int port = FreePort();
    StreamingDevice device(standard.name, port);
    const std::vector<uint8_t> before = SmoothFrame(standard.lines, 0);
    const std::vector<uint8_t> shown = SmoothFrame(standard.lines, 1);
    ASSERT_EQ(device.Show(before), fwsim::kOk);
    ASSERT_EQ(device.Show(shown), fwsim::kOk);

    std::string decoded;
    ASSERT_TRUE(PlayedInFfmpeg(port, standard, decoded));
    const size_t pictureBytes = PictureBytes(standard);
    for (int i = 0; i < kPlayerFrames; ++i) {
        const auto* rgb = reinterpret_cast<const uint8_t*>(decoded.data()) + i * pictureBytes;
        const double ofShown = PsnrAgainst(rgb, shown, standard.lines);
        EXPECT_GE(ofShown, kLeastPsnr) << "frame " << i;
        EXPECT_LT(PsnrAgainst(rgb, before, standard.lines), ofShown - 10.0) << "frame " << i;
    }
    // ffmpeg closes its end once it has its frames.
    EXPECT_TRUE(device.LogGets(" left (", kWaitSeconds)) << device.Log();
}

// Every place held by a connection that never reads: the next player waits in the system's
// queue until the idle ones are let go, and then decodes the frame shown.
TEST_P(LiveStreamInFfmpeg, GetsInPastPlayersThatTakeNothing) {
    const Standard& standard = GetParam();
    ASSERT_TRUE(Ffmpeg().available()) << "run through tests/win32/live_stream_player.sh";
    const int port = FreePort();
    StreamingDevice device(standard.name, port);
    const std::vector<uint8_t> shown = SmoothFrame(standard.lines, 1);
    ASSERT_EQ(device.Show(shown), fwsim::kOk);
    IdleConnections idle(port, fwsim::DvStreamServer::kMostPlayers);
    ASSERT_TRUE(idle.AllServed(kWaitSeconds)) << device.Log();

    std::string decoded;
    ASSERT_TRUE(PlayedInFfmpeg(port, standard, decoded));
    EXPECT_GE(PsnrAgainst(reinterpret_cast<const uint8_t*>(decoded.data()), shown, standard.lines),
              kLeastPsnr);
    EXPECT_TRUE(device.LogHas(" let go: it took no whole frame in " +
                              std::to_string(fwsim::DvStreamServer::kIdleSeconds) + " s"))
        << device.Log();
}

INSTANTIATE_TEST_SUITE_P(Device, LiveStreamInFfmpeg, ::testing::Values(kNtsc, kPal),
                         test_support::CaseName());

// The player is sent the old frame whole a few times more at most, then the new one.
::testing::AssertionResult ReplacedWithin(Endpoint& player, const std::vector<uint8_t>& old,
                                          const std::vector<uint8_t>& next) {
    for (int i = 0; i < kPlayerFrames; ++i) {
        const std::vector<uint8_t> frame = player.Read(old.size(), kWaitSeconds);
        if (frame == next) return ::testing::AssertionSuccess();
        if (frame != old) return ::testing::AssertionFailure() << "frame " << i << " is neither";
    }
    return ::testing::AssertionFailure()
           << "the old frame was still sent " << kPlayerFrames << " times";
}

// Whole DV frames of the picture shown, from a frame boundary on, no faster than the frame
// rate; a new frame replaces the old one in the stream.
TEST(LiveStream, RepeatsTheLastFrameAtTheFrameRate) {
    const int port = FreePort();
    StreamingDevice device(kNtsc.name, port);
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
    EXPECT_TRUE(ReplacedWithin(player, firstDv, DvOf(second, kNtsc)));
}

// As the module leaves the device between commands: paused, then running again for the next
// frame. The player stays connected through it and is sent the new frame.
TEST(LiveStream, KeepsItsPlayersFromOneCommandToTheNext) {
    const int port = FreePort();
    StreamingDevice device(kNtsc.name, port);
    const std::vector<uint8_t> first = SmoothFrame(kNtsc.lines, 0);
    const std::vector<uint8_t> second = SmoothFrame(kNtsc.lines, 1);
    ASSERT_EQ(device.Show(first), fwsim::kOk);
    const std::vector<uint8_t> firstDv = DvOf(first, kNtsc);
    Endpoint player;
    ASSERT_TRUE(player.Connect(port));
    ASSERT_TRUE(player.Read(firstDv.size(), kWaitSeconds) == firstDv);

    ASSERT_EQ(device.ChangeState(device_api::kStatePaused), fwsim::kOk);
    ASSERT_EQ(device.ChangeState(device_api::kStateRunning), fwsim::kOk);
    ASSERT_EQ(device.Show(second), fwsim::kOk);
    EXPECT_TRUE(ReplacedWithin(player, firstDv, DvOf(second, kNtsc)));
    EXPECT_FALSE(device.LogHas(" let go")) << device.Log();
    EXPECT_FALSE(device.LogHas("stream: stopped")) << device.Log();
}

// A player that connects and never reads fills its socket and then misses frames: showing
// frames goes on at once, and another player still gets every frame whole.
TEST(LiveStream, APlayerThatNeverReadsHoldsUpNothing) {
    const int port = FreePort();
    StreamingDevice device(kPal.name, port);
    const std::vector<uint8_t> frames[] = {SmoothFrame(kPal.lines, 0), SmoothFrame(kPal.lines, 1)};
    ASSERT_EQ(device.Show(frames[0]), fwsim::kOk);
    Endpoint stuck;
    stuck.TakeLittle();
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

// An NTSC device streaming on a free port, the smooth frame it is to show, and its DV25.
struct OneFrameStream {
    int port = FreePort();
    StreamingDevice device{kNtsc.name, port};
    std::vector<uint8_t> frame = SmoothFrame(kNtsc.lines, 0);
    std::vector<uint8_t> dv = DvOf(frame, kNtsc);
};

struct LeavingCase {
    const char* name;
    bool midFrame;  // goes with bytes of a frame unread, as a player that was killed does
};

const LeavingCase kLeavings[] = {{"BetweenFrames", false}, {"MidFrame", true}};

class LiveStreamLeaving : public ::testing::TestWithParam<LeavingCase> {};

// A player that goes is logged, and the stream goes on for the next one.
TEST_P(LiveStreamLeaving, IsLoggedAndTheStreamGoesOn) {
    const LeavingCase& c = GetParam();
    OneFrameStream stream;
    ASSERT_EQ(stream.device.Show(stream.frame), fwsim::kOk);

    std::string name;
    {
        Endpoint player;
        ASSERT_TRUE(player.Connect(stream.port));
        name = "stream: player 127.0.0.1:" + std::to_string(player.LocalPort());
        ASSERT_TRUE(player.Read(c.midFrame ? stream.dv.size() / 2 : stream.dv.size(), kWaitSeconds)
                        .size() == (c.midFrame ? stream.dv.size() / 2 : stream.dv.size()));
    }
    EXPECT_TRUE(stream.device.LogGets(name + " left (", kWaitSeconds)) << stream.device.Log();

    EXPECT_EQ(stream.device.Show(stream.frame), fwsim::kOk);
    Endpoint next;
    ASSERT_TRUE(next.Connect(stream.port));
    EXPECT_TRUE(next.Read(stream.dv.size(), kWaitSeconds) == stream.dv);
}

INSTANTIATE_TEST_SUITE_P(Device, LiveStreamLeaving, ::testing::ValuesIn(kLeavings),
                         test_support::CaseName());

// A player that closes only its sending side has not left: it goes on being sent frames.
TEST(LiveStream, APlayerThatClosesItsSendingSideStillGetsFrames) {
    OneFrameStream stream;
    ASSERT_EQ(stream.device.Show(stream.frame), fwsim::kOk);
    Endpoint player;
    ASSERT_TRUE(player.Connect(stream.port));
    player.ShutdownSends();
    for (int i = 0; i < kPlayerFrames; ++i) {
        ASSERT_TRUE(player.Read(stream.dv.size(), kWaitSeconds) == stream.dv) << "frame " << i;
    }
    EXPECT_FALSE(stream.device.LogHas(" left (")) << stream.device.Log();
}

size_t Count(const std::string& text, const std::string& words) {
    size_t count = 0;
    for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1))
        ++count;
    return count;
}

// A loop that connects and closes at once, as fast as it can: the player already served
// still gets every frame whole, and the log counts the comings and goings instead of
// writing a line for each.
TEST(LiveStream, AConnectAndCloseFloodStopsNeitherTheStreamNorFillsTheLog) {
    constexpr int kFramesDuringFlood = 60;
    constexpr double kLongestFloodSeconds = 60.0;
    OneFrameStream stream;
    ASSERT_EQ(stream.device.Show(stream.frame), fwsim::kOk);
    Endpoint player;
    ASSERT_TRUE(player.Connect(stream.port));
    ASSERT_TRUE(player.Read(stream.dv.size(), kWaitSeconds) == stream.dv);

    const Clock::time_point start = Clock::now();
    ConnectFlood flood(stream.port, kLongestFloodSeconds);
    for (int i = 0; i < kFramesDuringFlood; ++i) {
        ASSERT_TRUE(player.Read(stream.dv.size(), kWaitSeconds) == stream.dv) << "frame " << i;
    }
    const uint64_t connections = flood.Stop();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GT(connections, uint64_t(fwsim::DvStreamServer::kAcceptsPerPeriod));
    ASSERT_EQ(stream.device.Stop(), fwsim::kOk);  // writes what was only counted

    const std::string log = stream.device.Log();
    const double windows = 1.0 + seconds * 1000.0 / fwsim::RepeatedLogLines::kWindowMs;
    // Four kinds of line, each written a few times a window, and one for each place still
    // taken at the stop.
    EXPECT_LE(
        double(Count(log, "stream: player ")),
        4 * fwsim::RepeatedLogLines::kLinesShown * windows + fwsim::DvStreamServer::kMostPlayers)
        << connections << " connections in " << seconds << " s";
    EXPECT_NE(log.find("stream: players connected: "), std::string::npos) << log;
    EXPECT_NE(log.find(" s, counted and not logged one by one"), std::string::npos) << log;
}

// Each player still connected when the device stops is let go with a line, and its
// connection ends.
TEST(LiveStream, StoppingLetsGoOfEachPlayerWithALine) {
    const int port = FreePort();
    StreamingDevice device(kPal.name, port);
    const std::vector<uint8_t> frame = SmoothFrame(kPal.lines, 0);
    ASSERT_EQ(device.Show(frame), fwsim::kOk);
    const size_t frameBytes = dv25::FrameBytes(kPal.system);
    Endpoint players[2];
    for (Endpoint& p : players) {
        ASSERT_TRUE(p.Connect(port));
        ASSERT_EQ(p.Read(frameBytes, kWaitSeconds).size(), frameBytes);
    }
    ASSERT_EQ(device.Stop(), fwsim::kOk);
    for (Endpoint& p : players) {
        EXPECT_TRUE(device.LogHas("stream: player 127.0.0.1:" + std::to_string(p.LocalPort()) +
                                  " let go: the device stopped"))
            << device.Log();
        // What was sent before the end, then the end.
        EXPECT_LT(p.Read(100 * frameBytes, kWaitSeconds).size(), 100 * frameBytes);
    }
    EXPECT_TRUE(device.LogHas("stream: stopped"));
}

// The host's monitor window of the process, null when it has none.
struct MonitorSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK FindMonitor(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<MonitorSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || test_support::ClassName(window) != kMonitorWindowClass)
        return TRUE;
    search->found = window;
    return FALSE;
}

// The host as a user keeps it open for a stream that outlives the command: when it ends,
// with the stream still running, each player still connected is let go with a line.
TEST(LiveStream, AHostThatEndsLetsGoOfEachPlayerWithALine) {
    const int port = FreePort();
    const test_support::StagedPlugins plugins(
        {test_support::kRegularDevice,
         "[device]\nstandard = NTSC\n[output]\nmonitor = yes\n"
         "stream_port = " +
             std::to_string(port) + "\n"});
    const test_support::TempDir dir("host");
    std::wstring commandLine = test_support::HostCommandLine(
        {L"run", L"Send Video Preview to Device", L"--scripted", L"--stay-open", L"--plugins",
         plugins.folder(), L"--preferences", dir.File(L"preferences.json")});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION host{};
    ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &host));
    const size_t frameBytes = dv25::FrameBytes(kNtsc.system);
    std::unique_ptr<Endpoint> player;
    for (auto end = Clock::now() + std::chrono::seconds(kWaitSeconds); Clock::now() < end;) {
        player = std::make_unique<Endpoint>();
        if (player->Connect(port)) break;
        player.reset();
        Sleep(100);
    }
    MonitorSearch search{host.dwProcessId, nullptr};
    const bool served = player && player->Read(frameBytes, kWaitSeconds).size() == frameBytes;
    for (auto end = Clock::now() + std::chrono::seconds(kWaitSeconds);
         search.found == nullptr && Clock::now() < end; Sleep(100)) {
        EnumWindows(FindMonitor, reinterpret_cast<LPARAM>(&search));
    }
    if (search.found != nullptr) PostMessageW(search.found, WM_CLOSE, 0, 0);
    const bool ended = WaitForSingleObject(host.hProcess, kWaitSeconds * 1000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(host.hProcess, 99);
    CloseHandle(host.hProcess);
    CloseHandle(host.hThread);
    ASSERT_TRUE(served) << "no player got a frame";
    ASSERT_NE(search.found, nullptr) << "the host showed no monitor window";
    ASSERT_TRUE(ended) << "the host did not end once its monitor window was closed";

    const std::string log = test_support::DeviceLog(plugins.folder());
    EXPECT_NE(log.find("stream: player 127.0.0.1:" + std::to_string(player->LocalPort()) +
                       " let go: the process ended"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("stream: stopped: the process ended"), std::string::npos) << log;
    EXPECT_LT(player->Read(100 * frameBytes, kWaitSeconds).size(), 100 * frameBytes);
}

TEST(LiveStream, EndsWhenTheDeviceStops) {
    const int port = FreePort();
    StreamingDevice device(kNtsc.name, port);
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
    ASSERT_TRUE(squatter.Listen(port));
    StreamingDevice device(kNtsc.name, port);
    EXPECT_EQ(device.Show(SmoothFrame(kNtsc.lines, 0)), fwsim::kOk);
    const std::string p = std::to_string(port);
    EXPECT_TRUE(device.LogHas("stream: no stream on 127.0.0.1:" + p + ": port " + p +
                              " of 127.0.0.1 is in use: another program holds it (WSAEADDRINUSE "
                              "10048); the device shows its frames without it"))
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
    {"FiveParts", "stream_port = PORT\nstream_address = 127.0.0.1.1\n",
     "stream_address \"127.0.0.1.1\" is not an IPv4 address", true},
    // No player can ever connect to a multicast group or the broadcast address.
    {"FirstMulticast", "stream_port = PORT\nstream_address = 224.0.0.1\n",
     "stream_address \"224.0.0.1\" is not an IPv4 address of this machine", true},
    {"LastMulticast", "stream_port = PORT\nstream_address = 239.255.255.255\n",
     "stream_address \"239.255.255.255\" is not an IPv4 address of this machine", true},
    {"Broadcast", "stream_port = PORT\nstream_address = 255.255.255.255\n",
     "stream_address \"255.255.255.255\" is not an IPv4 address of this machine", true},
    // An address of the right form that this machine does not have: said in words.
    {"NoSuchInterface", "stream_port = PORT\nstream_address = 223.255.255.254\n",
     "stream: no stream on 223.255.255.254:PORT: no interface of this machine has the address "
     "223.255.255.254 (WSAEADDRNOTAVAIL 10049)",
     false},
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
    StreamingDevice device(kNtsc.name, WithPort(c.output, port));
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
