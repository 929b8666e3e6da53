// How soon a new picture reaches a player of the device's live stream, from one run, in frame
// periods: (a) from FWG_ShowImage of a new frame to its first whole DIF frame on a connected
// player's socket; (b) in a watch session, from the rename of a saved file over the followed
// one to the new picture's first DIF frame on the socket, split into the host's wait for the
// file to settle, opening the document, the command and the stream, for a 1920 x 1080 PNG, a
// 720 x 480 PNG and a 6000 x 4000 16-bit TIFF. Prints the medians and largest figures, each
// aim met or its miss with its largest part.
//
// usage: bench_session [repetitions]   (default 9; the 6000 x 4000 document runs a third)
#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/cli/catalog_reading.h"
#include "host/cli/export_session.h"
#include "host/cli/file_follower.h"
#include "host/cli/session_verbs.h"
#include "interface/device_library.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/ffmpeg_player.h"
#include "tests/win32/support/stream_clients.h"
#include "tests/win32/support/image_files.h"
#include "tests/win32/support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kNtscPeriod = 1001.0 / 30000.0;
constexpr size_t kNtscDifFrameBytes = 120000;  // 10 DIF sequences of 150 blocks of 80 bytes
constexpr double kShowAim = 1.0;               // frame periods, (a)
constexpr double kRenameAim = 3.0;             // frame periods, (b) for the 1920 x 1080 PNG
constexpr int kWaitMs = 20000;

double Periods(Clock::duration d) { return std::chrono::duration<double>(d).count() / kNtscPeriod; }

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Largest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// A player on loopback that reads whole DIF frames as they come and notes when one arrives
// that differs from the frame before it.
class DifPlayer {
public:
    explicit DifPlayer(int port) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(u_short(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (connected_) reader_ = std::thread([this] { Read(); });
    }
    ~DifPlayer() {
        closesocket(socket_);
        if (reader_.joinable()) reader_.join();
        WSACleanup();
    }
    bool connected() const { return connected_; }
    int changes() const { return changes_; }
    // When the frame that made the count exceed `seen` arrived; false when none did in time.
    bool WaitForChange(int seen, Clock::time_point& at) const {
        for (auto end = Clock::now() + std::chrono::milliseconds(kWaitMs); Clock::now() < end;) {
            if (changes_ > seen) {
                at = Clock::time_point(Clock::duration(changedAt_.load()));
                return true;
            }
            Sleep(1);
        }
        return false;
    }

private:
    void Read() {
        std::vector<char> frame(kNtscDifFrameBytes), last;
        for (;;) {
            size_t got = 0;
            while (got < frame.size()) {
                const int n = recv(socket_, frame.data() + got, int(frame.size() - got), 0);
                if (n <= 0) return;
                got += size_t(n);
            }
            if (frame != last) {
                changedAt_ = Clock::now().time_since_epoch().count();
                if (!last.empty()) ++changes_;
                last = frame;
            }
        }
    }

    SOCKET socket_ = INVALID_SOCKET;
    bool connected_ = false;
    std::atomic<int> changes_{0};
    std::atomic<Clock::rep> changedAt_{0};
    std::thread reader_;
};

std::string DeviceSettings(int port) {
    return "[device]\nstandard = NTSC\n[output]\nmonitor = no\nstream_port = " +
           std::to_string(port) + "\n";
}

// A device frame (blue, green, red, the bottom line first) of soft gradients; `turn` 0 or 1.
std::vector<uint8_t> DeviceFrame(int turn) {
    std::vector<uint8_t> frame(size_t(device_api::kNtscLines) * device_api::kFrameLineBytes);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(turn ? 200 - (i / 2160) % 160 : 40 + (i % 2160) / 20);
    return frame;
}

void ShowToSocket(int repetitions) {
    const int port = test_support::FreePort();
    const std::string ini = DeviceSettings(port);
    const test_support::DirectDevice device("", &ini);
    uint8_t isNtsc = 1;
    if (device.Initialize(&isNtsc) != 0 || device.ChangeState(device_api::kStateRunning) != 0) {
        std::printf("(a) the device did not start\n");
        return;
    }
    const std::vector<uint8_t> frames[2] = {DeviceFrame(0), DeviceFrame(1)};
    device.ShowImage(frames[0].data());
    std::vector<double> latencies, calls, waits;
    {
        DifPlayer player(port);
        Sleep(300);
        for (int i = 0; i < repetitions * 3 && player.connected(); ++i) {
            const int seen = player.changes();
            const Clock::time_point start = Clock::now();
            device.ShowImage(frames[(i + 1) % 2].data());
            calls.push_back(Periods(Clock::now() - start));
            Clock::time_point arrived;
            if (!player.WaitForChange(seen, arrived)) break;
            latencies.push_back(Periods(arrived - start));
            waits.push_back(latencies.back() - calls.back());
            Sleep(DWORD(37 * (i % 7)));  // the shows fall at every point of the frame period
        }
    }
    device.ChangeState(0);
    std::printf(
        "(a) FWG_ShowImage of a new frame to its first DIF frame on the player's socket, "
        "NTSC, %zu shows\n",
        latencies.size());
    std::printf(
        "    median %.3f, largest %.3f frame periods; the call itself median %.3f, "
        "largest %.3f; the stream's wait for its next frame time after it median %.3f, "
        "largest %.3f\n",
        Median(latencies), Largest(latencies), Median(calls), Largest(calls), Median(waits),
        Largest(waits));
    const double largest = Largest(latencies);
    if (largest <= kShowAim)
        std::printf("    aim (at most %.0f frame period, every show) met\n", kShowAim);
    else
        std::printf(
            "    aim (at most %.0f frame period, every show) MISSED: largest %.3f; its "
            "largest part is the stream's wait for its next frame time, up to %.3f\n",
            kShowAim, largest, Largest(waits));
}

struct FileCase {
    const char* name;
    const wchar_t* extension;
    const GUID* container;
    const GUID* format;
    uint32_t width, height, bytesPerPixel;
    int repetitionShare;  // 1: every repetition; 3: a third of them
};

const FileCase kFileCases[] = {
    {"1920 x 1080 PNG", L".png", &GUID_ContainerFormatPng, &GUID_WICPixelFormat24bppBGR, 1920, 1080,
     3, 1},
    {"720 x 480 PNG", L".png", &GUID_ContainerFormatPng, &GUID_WICPixelFormat24bppBGR, 720, 480, 3,
     1},
    {"6000 x 4000 16-bit TIFF", L".tif", &GUID_ContainerFormatTiff, &GUID_WICPixelFormat48bppRGB,
     6000, 4000, 6, 3},
};

bool WritePicture(const FileCase& c, int turn, const std::wstring& path) {
    test_support::ImagePage page{
        c.format, c.width, c.height, c.bytesPerPixel,
        std::vector<uint8_t>(size_t(c.width) * c.height * c.bytesPerPixel)};
    const size_t row = size_t(c.width) * c.bytesPerPixel;
    for (uint32_t y = 0; y < c.height; ++y)
        for (size_t x = 0; x < row; ++x)
            page.pixels[y * row + x] =
                uint8_t(turn ? 220 - (x * 150 / row) : 30 + (y * 180 / c.height) + x % 3 * 10);
    std::string error;
    const bool written = test_support::WriteImageFile(path, *c.container, {page}, error);
    if (!written) std::printf("    %s: %s\n", c.name, error.c_str());
    return written;
}

struct RenameParts {
    std::vector<double> total, settle, open, command, stream;
};

void PrintParts(const FileCase& c, const RenameParts& parts, bool aimed) {
    const double total = Median(parts.total);
    std::printf("    %-24s %6.2f %6.2f   %6.2f %6.2f %6.2f %6.2f   (%zu renames)\n", c.name, total,
                Largest(parts.total), Median(parts.settle), Median(parts.open),
                Median(parts.command), Median(parts.stream), parts.total.size());
    if (!aimed) return;
    const struct {
        const char* name;
        double value;
    } named[] = {{"the settle wait", Median(parts.settle)},
                 {"opening the document", Median(parts.open)},
                 {"the command", Median(parts.command)},
                 {"the stream", Median(parts.stream)}};
    const auto largest = std::max_element(std::begin(named), std::end(named),
                                          [](auto& a, auto& b) { return a.value < b.value; });
    if (total <= kRenameAim)
        std::printf("    aim (at most %.0f frame periods for it) met\n", kRenameAim);
    else
        std::printf(
            "    aim (at most %.0f frame periods for it) MISSED: median %.2f; its largest "
            "part is %s, %.2f\n",
            kRenameAim, total, largest->name, largest->value);
}

void RenameToSocket(int repetitions) {
    const int port = test_support::FreePort();
    const test_support::StagedPlugins plugins({test_support::kRegularDevice, DeviceSettings(port)});
    const test_support::TempDir dir("bench-session");
    command_line::Options options;
    options.pluginsFolder = plugins.folder();
    options.preferencesFile = dir.File(L"preferences.json");
    const stand_in::Catalog catalog = command_line::ReadCatalog(options, [](const std::string&) {});
    const stand_in::CatalogEntry* entry =
        stand_in::FindCommand(catalog, command_line::kFollowCommandName);
    if (!entry) {
        std::printf("(b) no \"%s\" in %s\n", command_line::kFollowCommandName,
                    test_support::Narrow(plugins.folder()).c_str());
        return;
    }
    command_line::ExportSession session(options, false);
    std::printf(
        "(b) the rename of a saved file to the new picture's first DIF frame on the "
        "socket, NTSC, in frame periods\n");
    std::printf("    %-24s %6s %6s   %6s %6s %6s %6s\n", "document", "median", "most", "settle",
                "open", "command", "stream");
    std::unique_ptr<DifPlayer> player;
    for (const FileCase& c : kFileCases) {
        const std::wstring target = dir.File(L"picture" + std::wstring(c.extension));
        const std::wstring versions[2] = {dir.File(L"version-0" + std::wstring(c.extension)),
                                          dir.File(L"version-1" + std::wstring(c.extension))};
        const std::wstring saving = dir.File(L"saving.tmp");
        if (!WritePicture(c, 0, versions[0]) || !WritePicture(c, 1, versions[1]) ||
            !CopyFileW(versions[0].c_str(), target.c_str(), FALSE))
            continue;
        command_line::FileFollower follower(session, *entry, target, "", std::nullopt,
                                            [](const std::string&) {});
        if (!follower.SendNow()) continue;
        if (!player) player = std::make_unique<DifPlayer>(port);
        Sleep(300);
        RenameParts parts;
        for (int i = 0; i < repetitions / c.repetitionShare && player->connected(); ++i) {
            CopyFileW(versions[(i + 1) % 2].c_str(), saving.c_str(), FALSE);
            const int sends = follower.sends(), seen = player->changes();
            const Clock::time_point renamed = Clock::now();
            if (!test_support::RenameOver(saving, target)) break;
            while (follower.sends() == sends && Clock::now() - renamed < std::chrono::seconds(30)) {
                const HANDLE signal = follower.changeSignal();
                if (signal)
                    WaitForSingleObject(signal, follower.WaitMs());
                else
                    Sleep(follower.WaitMs());
                follower.Poll();
            }
            Clock::time_point arrived;
            if (follower.sends() == sends || !player->WaitForChange(seen, arrived)) break;
            const command_line::SendTimes& times = follower.lastSendTimes();
            parts.total.push_back(Periods(arrived - renamed));
            parts.settle.push_back(Periods(times.opening - renamed));
            parts.open.push_back(Periods(times.opened - times.opening));
            parts.command.push_back(Periods(times.sent - times.opened));
            parts.stream.push_back(Periods(arrived - times.sent));
            Sleep(DWORD(50 + 37 * (i % 5)));
        }
        PrintParts(c, parts, &c == &kFileCases[0]);
    }
    std::printf(
        "    (stream: from the command's return; below 0 when the frame reached the "
        "player before the command had returned)\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    ShowToSocket(repetitions);
    RenameToSocket(repetitions);
    return 0;
}
