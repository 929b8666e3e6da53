// The live stream and the device library's files under attack, from one run: the frame rate
// one player receives, alone and while a loop connects and closes as fast as it can; how long
// a new player waits for its first frame when connections that never read hold every place;
// what the flood adds to FireWire.log; the two logs' sizes after many calls; and what an
// output folder holds after more frames than it keeps. Prints one line per figure, each
// starting with what it is about, for scripts/reliability-report.sh.
//
// usage: bench_live_stream [seconds per rate measurement]   (default 5)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "firewire/dv/dv25.h"
#include "firewire/library/device_log.h"
#include "firewire/outputs/dv_stream_server.h"
#include "interface/device_library.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/stream_clients.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::ConnectFlood;
using test_support::DeviceIni;
using test_support::DirectDevice;
using test_support::Endpoint;
using test_support::FreePort;
using test_support::IdleConnections;
using test_support::StreamingDevice;
using test_support::TestFrame;

constexpr int kReadSeconds = 10;     // the longest wait for one frame
constexpr double kAimedShare = 0.9;  // of the frame rate, during the flood
constexpr int kFolderFrames = 150;
constexpr int kLogCalls = 30000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double NominalRate() {
    const dv25::FrameRate rate = dv25::FramesPerSecond(dv25::System::k525_60);
    return double(rate.numerator) / double(rate.denominator);
}

uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// Whole frames a player reads in `seconds`, as frames a second.
double ReceivedRate(Endpoint& player, size_t frameBytes, double seconds) {
    const Clock::time_point start = Clock::now();
    int frames = 0;
    while (Seconds(Clock::now() - start) < seconds) {
        if (player.Read(frameBytes, kReadSeconds).size() != frameBytes) break;
        ++frames;
    }
    return frames / Seconds(Clock::now() - start);
}

void MeasureFlood(double seconds) {
    const int port = FreePort();
    const StreamingDevice device("NTSC", port);
    device.Show(TestFrame(device_api::kNtscLines));
    const size_t frameBytes = dv25::FrameBytes(dv25::System::k525_60);
    Endpoint player;
    if (!player.Connect(port) || player.Read(frameBytes, kReadSeconds).size() != frameBytes) {
        std::printf("stream: MISSED: no player could connect\n");
        return;
    }
    const double alone = ReceivedRate(player, frameBytes, seconds);
    const std::string before = test_support::DeviceLog(device.folder());
    const Clock::time_point start = Clock::now();
    ConnectFlood flood(port, 2 * seconds + kReadSeconds);
    const double flooded = ReceivedRate(player, frameBytes, seconds);
    const uint64_t connections = flood.Stop();
    const double floodSeconds = Seconds(Clock::now() - start);
    device.Stop();  // writes the counts still open
    const std::string after = test_support::DeviceLog(device.folder());
    const double share = flooded / NominalRate();
    std::printf(
        "stream: one player receives %.2f frames/s alone and %.2f during a connect-and-close "
        "flood of %.0f connections/s: %.3f of the frame rate %.2f (aim >= %.1f: %s)\n",
        alone, flooded, connections / floodSeconds, share, NominalRate(), kAimedShare,
        share >= kAimedShare ? "met" : "MISSED");
    const size_t lines = Lines(after) - Lines(before);
    std::printf(
        "log: the flood's %llu connections in %.1f s added %zu lines, %zu bytes "
        "(%.1f lines per 1000 connections)\n",
        static_cast<unsigned long long>(connections), floodSeconds, lines,
        after.size() - before.size(), connections > 0 ? 1000.0 * lines / connections : 0.0);
}

void MeasureIdlePlaces() {
    const int port = FreePort();
    const StreamingDevice device("NTSC", port);
    device.Show(TestFrame(device_api::kNtscLines));
    IdleConnections idle(port, fwsim::DvStreamServer::kMostPlayers);
    if (!idle.AllServed(kReadSeconds)) {
        std::printf("stream: MISSED: the idle connections were not all taken in\n");
        return;
    }
    const size_t frameBytes = dv25::FrameBytes(dv25::System::k525_60);
    const Clock::time_point start = Clock::now();
    Endpoint player;
    const bool whole =
        player.Connect(port) &&
        player.Read(frameBytes, 3 * fwsim::DvStreamServer::kIdleSeconds).size() == frameBytes;
    std::printf(
        "stream: with %d connections that never read holding every place, a new player's first "
        "frame came %s %.2f s (idle players are let go after %d s)\n",
        fwsim::DvStreamServer::kMostPlayers, whole ? "after" : "NOT within",
        Seconds(Clock::now() - start), fwsim::DvStreamServer::kIdleSeconds);
}

void MeasureLogBound() {
    const std::string ini = DeviceIni("NTSC");
    DirectDevice device("", &ini);
    uint8_t isNtsc = 0;
    for (int i = 0; i < kLogCalls; ++i) device.IsGraphActive(&isNtsc);
    const uint64_t log = FileSize(device.folder() + L"\\" + fwsim::kLogFileName);
    const uint64_t old = FileSize(device.folder() + L"\\" + fwsim::kOldLogFileName);
    std::printf(
        "log: after %d calls FireWire.log holds %llu bytes and FireWire.old.log %llu (each "
        "bounded by %llu)\n",
        kLogCalls, static_cast<unsigned long long>(log), static_cast<unsigned long long>(old),
        static_cast<unsigned long long>(fwsim::kLongestLog));
}

void MeasureFolders() {
    const std::string ini =
        DeviceIni("NTSC") + "frames_folder = Frames\ndv_folder = Streams\ndv_seconds = 0.1\n";
    DirectDevice device("", &ini);
    device.Start();
    const std::vector<uint8_t> frame = TestFrame(device_api::kNtscLines);
    for (int i = 0; i < kFolderFrames; ++i) device.ShowImage(frame.data());
    for (const wchar_t* folder : {L"Frames", L"Streams"}) {
        std::vector<std::wstring> files;
        test_support::ListFiles(device.folder() + L"\\" + folder, L"", files);
        uint64_t bytes = 0;
        for (const std::wstring& f : files)
            bytes += FileSize(device.folder() + L"\\" + folder + L"\\" + f);
        std::printf(
            "folder: %d frames shown, %s keeps %zu files, %.1f MB (keep_frames 100 unless set)\n",
            kFolderFrames, test_support::Narrow(folder).c_str(), files.size(), bytes / 1e6);
    }
}

}  // namespace

int main(int argc, char** argv) {
    test_support::StartWatchdog();
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
    MeasureFlood(seconds);
    MeasureIdlePlaces();
    MeasureLogBound();
    MeasureFolders();
    return 0;
}
