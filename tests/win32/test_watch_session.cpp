// imagewerk-host watch FILE as a user runs it, with ffmpeg playing the device's live stream
// from the Linux side (live_stream_player.sh): the picture is saved again by renaming a new
// file over it and by rewriting it in place, and the one connection the player keeps decodes
// each new picture in turn, as the device was sent it. Closing the monitor window ends the
// session.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interface/device_library.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/ffmpeg_player.h"
#include "tests/win32/support/stream_clients.h"
#include "tests/win32/support/host_process.h"
#include "tests/win32/support/image_files.h"
#include "tests/win32/support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::FfmpegPlayer;
using test_support::HostProcess;
using test_support::PsnrAgainst;
using test_support::TempDir;

constexpr double kLeastPsnr = 30.0;  // RGB after DV25 and ffmpeg's decoder, smooth pictures
constexpr int kWaitSeconds = 30;     // for a line of the device, under load
constexpr int kPlayedSeconds = 8;    // the player's frames cover this long
constexpr int kPictures = 3;         // the first, the one renamed over it, the one written in

struct Standard {
    const char* name;
    int lines;
    int framesPerSecond;  // rounded down
};
const Standard kStandards[] = {{"NTSC", device_api::kNtscLines, 29},
                               {"PAL", device_api::kPalLines, 25}};
void PrintTo(const Standard& s, std::ostream* os) { *os << s.name; }

// A picture of the device's size in soft gradients that DV25 keeps well; each `turn` differs
// from the others everywhere.
std::vector<uint8_t> PictureBytes(const TempDir& dir, int width, int lines, int turn) {
    test_support::ImagePage page{&GUID_WICPixelFormat24bppBGR, uint32_t(width), uint32_t(lines), 3,
                                 std::vector<uint8_t>(size_t(width) * lines * 3)};
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &page.pixels[(size_t(y) * width + x) * 3];
            const int across = x * 200 / width, down = y * 200 / lines;
            const int ramps[3][3] = {{30 + down, 40 + across, 200 - down / 2},
                                     {220 - across, 30 + down / 2, 50 + across},
                                     {120 + down / 2, 220 - down, 30 + across / 2}};
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(ramps[turn][c]);
        }
    }
    const std::wstring path = dir.File(L"made-" + std::to_wstring(turn) + L".png");
    std::string error;
    EXPECT_TRUE(test_support::WriteImageFile(path, GUID_ContainerFormatPng, {page}, error))
        << error;
    std::string bytes;
    EXPECT_TRUE(test_support::ReadTextFile(path, bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes, DWORD creation,
                DWORD pauseMs = 0) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, creation,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // In two writes, with a pause between, as a program that writes the file in place does.
    const DWORD half = DWORD(bytes.size() / 2);
    DWORD written = 0, more = 0;
    bool ok = WriteFile(file, bytes.data(), half, &written, nullptr) != 0;
    Sleep(pauseMs);
    ok = ok && WriteFile(file, bytes.data() + half, DWORD(bytes.size()) - half, &more, nullptr);
    return CloseHandle(file) && ok && written + more == bytes.size();
}

// The frames the device was sent, in order, from its frames folder.
std::vector<std::vector<uint8_t>> FramesSent(const std::wstring& plugins, int count) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 1; i <= count; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"\\Frames\\frame-%06d.bmp", i);
        std::string bytes;
        EXPECT_TRUE(test_support::ReadTextFile(plugins + name, bytes)) << "frame " << i;
        frames.emplace_back(bytes.begin() + std::min<size_t>(bytes.size(), 54), bytes.end());
    }
    return frames;
}

class WatchSession : public ::testing::TestWithParam<Standard> {};

TEST_P(WatchSession, EverySaveReachesThePlayerOnItsOneConnection) {
    const Standard& standard = GetParam();
    static FfmpegPlayer player;
    ASSERT_TRUE(player.available()) << "run through tests/win32/live_stream_player.sh";
    const int port = test_support::FreePort();
    const test_support::StagedPlugins plugins(
        {test_support::kRegularDevice, std::string("[device]\nstandard = ") + standard.name +
                                           "\n[output]\nmonitor = yes\nframes_folder = Frames\n"
                                           "stream_port = " +
                                           std::to_string(port) + "\n"});
    TempDir dir;
    const std::wstring picture = dir.File(L"picture.png");
    std::vector<std::vector<uint8_t>> pictures;
    for (int turn = 0; turn < kPictures; ++turn)
        pictures.push_back(PictureBytes(dir, device_api::kFrameWidth, standard.lines, turn));
    ASSERT_TRUE(WriteBytes(picture, pictures[0], CREATE_NEW));

    HostProcess host({L"watch", picture, L"--plugins", plugins.folder(), L"--preferences",
                      dir.File(L"preferences.json")});
    ASSERT_TRUE(host.WaitFor("following the file")) << host.output();
    const int frames = kPlayedSeconds * standard.framesPerSecond;
    int status = -1;
    std::string decoded;
    bool played = false;
    std::thread playing([&] { played = player.Play(port, frames, status, decoded); });
    const auto connected = [&] {
        for (auto end = Clock::now() + std::chrono::seconds(kWaitSeconds); Clock::now() < end;) {
            if (test_support::DeviceLog(plugins.folder()).find(" connected") != std::string::npos)
                return true;
            Sleep(20);
        }
        return false;
    }();
    EXPECT_TRUE(connected) << test_support::DeviceLog(plugins.folder());
    Sleep(1000);
    // Saved as most editors save: a new file, renamed over the old one.
    const std::wstring saving = dir.File(L"picture.png.saving");
    EXPECT_TRUE(WriteBytes(saving, pictures[1], CREATE_NEW));
    EXPECT_TRUE(test_support::RenameOver(saving, picture));
    EXPECT_TRUE(host.WaitFor("result 0: success", 2)) << host.output();
    Sleep(1000);
    // Saved in place, in two writes.
    EXPECT_TRUE(WriteBytes(picture, pictures[2], TRUNCATE_EXISTING, 40));
    EXPECT_TRUE(host.WaitFor("result 0: success", 3)) << host.output();
    playing.join();

    ASSERT_TRUE(played) << "ffmpeg gave no answer";
    ASSERT_EQ(status, 0) << "ffmpeg's exit status";
    const size_t pictureBytes = size_t(standard.lines) * device_api::kFrameWidth * 3;
    // Every frame asked for came on the one connection.
    ASSERT_EQ(decoded.size(), size_t(frames) * pictureBytes);
    const std::vector<std::vector<uint8_t>> sent = FramesSent(plugins.folder(), kPictures);
    int shown = 0;  // which of the frames sent the player shows: they follow each other in order
    for (int i = 0; i < frames; ++i) {
        const auto* rgb = reinterpret_cast<const uint8_t*>(decoded.data()) + i * pictureBytes;
        double psnr[kPictures];
        for (int k = 0; k < kPictures; ++k) psnr[k] = PsnrAgainst(rgb, sent[k], standard.lines);
        const int best = int(std::max_element(psnr, psnr + kPictures) - psnr);
        ASSERT_GE(best, shown) << "frame " << i << " went back to an older picture";
        shown = best;
        EXPECT_GE(psnr[best], kLeastPsnr) << "frame " << i;
        for (int k = 0; k < kPictures; ++k) {
            if (k == best) continue;
            EXPECT_LT(psnr[k], psnr[best] - 10.0) << "frame " << i;
        }
    }
    EXPECT_EQ(shown, kPictures - 1) << "the last picture never reached the player";

    host.CloseWindows();
    EXPECT_EQ(host.WaitForExit(), 0) << host.output();
    EXPECT_EQ(host.Count("result 0: success"), kPictures) << host.output();
    EXPECT_NE(host.output().find("watch: ended after 3 sends"), std::string::npos) << host.output();
    // One device and one stream for the whole session, stopped as it ends.
    const std::string log = test_support::DeviceLog(plugins.folder());
    EXPECT_EQ(log.find("no stream on"), std::string::npos) << log;
    EXPECT_NE(host.output().find("device: FWG_Terminate() -> 0x00000000 S_OK"), std::string::npos)
        << host.output();
    EXPECT_NE(host.output().find("device: stream: stopped"), std::string::npos) << host.output();
    const std::vector<std::string> lines = test_support::DeviceLogLines(plugins.folder());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("stream: listening") != std::string::npos;
                            }),
              1)
        << log;
}

// A save caught half-written, whether its writer still holds the file or has let it go for a
// moment, is tried again and sent only whole; a file that stays unreadable is reported once and
// the device keeps the last good picture until the next good save.
TEST(WatchedFile, SendsOnlyWholeSaves) {
    const test_support::StagedPlugins plugins(
        {test_support::kRegularDevice,
         test_support::DeviceIni("NTSC", "yes", test_support::Frames::kWritten)});
    TempDir dir;
    const std::wstring picture = dir.File(L"picture.png");
    std::vector<std::vector<uint8_t>> pictures;
    for (int turn = 0; turn < kPictures; ++turn)
        pictures.push_back(PictureBytes(dir, 640, 360, turn));
    ASSERT_TRUE(WriteBytes(picture, pictures[0], CREATE_NEW));
    HostProcess host({L"watch", picture, L"--plugins", plugins.folder(), L"--preferences",
                      dir.File(L"preferences.json")});
    ASSERT_TRUE(host.WaitFor("following the file")) << host.output();

    // The writer holds the file open between its two writes for longer than a save settles.
    EXPECT_TRUE(WriteBytes(picture, pictures[1], TRUNCATE_EXISTING, 800));
    EXPECT_TRUE(host.WaitFor("result 0: success", 2)) << host.output();
    // The writer lets the half-written file go for a while before it writes the rest.
    const std::vector<uint8_t>& whole = pictures[2];
    const std::vector<uint8_t> half(whole.begin(), whole.begin() + whole.size() / 2);
    EXPECT_TRUE(WriteBytes(picture, half, TRUNCATE_EXISTING));
    Sleep(800);
    EXPECT_TRUE(WriteBytes(picture, whole, TRUNCATE_EXISTING));
    EXPECT_TRUE(host.WaitFor("result 0: success", 3)) << host.output();
    EXPECT_EQ(test_support::FramesWritten(plugins.folder()), 3);
    // A file that never becomes a picture.
    EXPECT_TRUE(WriteBytes(picture, std::vector<uint8_t>(5000, 'x'), TRUNCATE_EXISTING));
    EXPECT_TRUE(host.WaitFor("stays unreadable")) << host.output();
    EXPECT_EQ(host.Count("stays unreadable"), 1) << host.output();
    EXPECT_EQ(test_support::FramesWritten(plugins.folder()), 3);
    EXPECT_TRUE(WriteBytes(picture, pictures[0], TRUNCATE_EXISTING));
    EXPECT_TRUE(host.WaitFor("result 0: success", 4)) << host.output();
    EXPECT_EQ(test_support::FramesWritten(plugins.folder()), 4);
    EXPECT_EQ(host.Count("result "), 4) << host.output();
}

// A port another program holds: the user is told on the command's output, with the port, and
// the frame still goes to the device.
TEST(WatchedFile, TellsOfAHeldPortAndStillSends) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    const SOCKET holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    {
        const test_support::StagedPlugins plugins(
            {test_support::kRegularDevice,
             test_support::DeviceIni("PAL", "yes", test_support::Frames::kWritten) +
                 "stream_port = " + port + "\n"});
        TempDir dir;
        const std::wstring picture = dir.File(L"picture.png");
        ASSERT_TRUE(WriteBytes(picture, PictureBytes(dir, 320, 240, 0), CREATE_NEW));
        HostProcess host({L"watch", picture, L"--plugins", plugins.folder(), L"--preferences",
                          dir.File(L"preferences.json")});
        ASSERT_TRUE(host.WaitFor("following the file")) << host.output();
        const std::string output = host.output();
        const size_t told = output.find("device: stream: ");
        ASSERT_NE(told, std::string::npos) << output;
        EXPECT_NE(output.find(port, told), std::string::npos) << output;
        EXPECT_EQ(host.Count("result 0: success"), 1) << output;
        EXPECT_EQ(test_support::FramesWritten(plugins.folder()), 1);
    }
    closesocket(holder);
    WSACleanup();
}

struct RefusalCase {
    const char* name;
    std::vector<std::wstring> operands;  // after "watch"; "@" stands for the test's folder
    const char* said;
};
const RefusalCase kRefusals[] = {
    {"NoFile", {}, "error: name one file to follow: watch FILE"},
    {"TwoFiles", {L"@\\a.png", L"@\\b.png"}, "error: name one file to follow: watch FILE"},
    {"Missing", {L"@\\missing.png"}, "missing.png  cannot be opened: "},
    {"NotAPicture", {L"@\\notes.png"}, "notes.png  cannot be opened: "},
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class WatchRefused : public ::testing::TestWithParam<RefusalCase> {};

// A watch that cannot start says why and fails, with nothing sent.
TEST_P(WatchRefused, SaysWhyAndFails) {
    const RefusalCase& refusal = GetParam();
    const test_support::StagedPlugins plugins(test_support::NtscDevice());
    TempDir dir;
    ASSERT_TRUE(test_support::WriteTextFile(dir.File(L"notes.png"), "not a picture"));
    std::vector<std::wstring> arguments = {L"watch"};
    for (std::wstring operand : refusal.operands) {
        if (operand[0] == L'@') operand = dir.path() + operand.substr(1);
        arguments.push_back(operand);
    }
    for (const wchar_t* option : {L"--plugins", plugins.folder().c_str(), L"--preferences"})
        arguments.push_back(option);
    arguments.push_back(dir.File(L"preferences.json"));
    HostProcess host(arguments);
    EXPECT_EQ(host.WaitForExit(), 2) << host.output();
    EXPECT_NE(host.output().find(refusal.said), std::string::npos) << host.output();
    EXPECT_EQ(host.Count("result "), 0) << host.output();
}

INSTANTIATE_TEST_SUITE_P(Host, WatchRefused, ::testing::ValuesIn(kRefusals),
                         test_support::CaseName());

INSTANTIATE_TEST_SUITE_P(Host, WatchSession, ::testing::ValuesIn(kStandards),
                         test_support::CaseName());

}  // namespace
