// The device library's DV stream output: each shown frame encoded once as DV25 and written,
// repeated for the settings' duration, as frame-NNNNNN.dv beside the BMP of the same frame.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "firewire/dv/dv25.h"
#include "firewire/library/device_status.h"
#include "firewire/outputs/bmp_image.h"
#include "interface/device_library.h"
#include "tests/win32/shell_test.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/stream_clients.h"

namespace {

using fwsim::kBmpHeaderBytes;
using shell_test::kSendToDevice;
using test_support::DeviceIni;
using test_support::DeviceLog;
using test_support::DeviceLogLines;
using test_support::DirectDevice;
using test_support::Exists;
using test_support::FreePort;
using test_support::ReadTextFile;
using test_support::TempDir;
using test_support::TestBench;
using test_support::TestFrame;
using test_support::WriteTextFile;

constexpr wchar_t kDeviceFile[] = L"FireWire.dll";

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The DV frames of a stream file, each checked to be a whole frame of the system.
struct Stream {
    std::vector<uint8_t> bytes;
    size_t frameBytes;

    size_t frames() const { return bytes.size() / frameBytes; }
    std::vector<uint8_t> Frame(size_t i) const {
        return std::vector<uint8_t>(bytes.begin() + long(i * frameBytes),
                                    bytes.begin() + long((i + 1) * frameBytes));
    }
};

struct SystemCase {
    const char* name;
    const char* standard;
    const char* aspect;
    dv25::System system;
    dv25::AspectRatio aspectRatio;
    int lines;
    const char* seconds;
    size_t repeats;     // the frames of that duration, rounded to the nearest
    uint8_t headerDsf;  // byte 3 of each header block
    uint8_t display;    // low bits of the control pack's second byte
};

const SystemCase kSystems[] = {
    {"Ntsc4x3", "NTSC", "4:3", dv25::System::k525_60, dv25::AspectRatio::k4x3,
     device_api::kNtscLines, "0.5", 15, 0x3F, 0x00},
    {"Pal16x9", "PAL", "16:9", dv25::System::k625_50, dv25::AspectRatio::k16x9,
     device_api::kPalLines, "0.5", 13, 0xBF, 0x07},
    {"NtscTwoSeconds16x9", "NTSC", "16:9", dv25::System::k525_60, dv25::AspectRatio::k16x9,
     device_api::kNtscLines, "2", 60, 0x3F, 0x02},
};

class DvStream : public ::testing::TestWithParam<SystemCase> {};

// The whole command in the stand-in host: the stream holds the frame the BMP holds, encoded
// once and repeated, and says which system and aspect it is.
TEST_P(DvStream, HoldsTheShownFrameRepeatedForTheDuration) {
    const SystemCase& c = GetParam();
    const std::string ini = std::string("[device]\nstandard = ") + c.standard +
                            "\nattached = yes\naspect = " + c.aspect +
                            "\n[output]\nmonitor = no\nframes_folder = Frames\n"
                            "dv_folder = Frames\ndv_seconds = " +
                            c.seconds + "\n";
    TestBench bench(test_support::PluginFolderOptions{"", ini});
    ASSERT_TRUE(bench.module);
    ASSERT_EQ(bench.Run(kSendToDevice).result, host_api::kResultOk);

    std::string bmp, dv;
    ASSERT_TRUE(ReadTextFile(bench.plugins.folder() + L"\\Frames\\frame-000001.bmp", bmp));
    ASSERT_TRUE(ReadTextFile(bench.plugins.folder() + L"\\Frames\\frame-000001.dv", dv));
    const Stream stream{Bytes(dv), dv25::FrameBytes(c.system)};
    ASSERT_EQ(stream.bytes.size(), c.repeats * stream.frameBytes);

    // What the library encoded is what it was shown: the BMP's pixels are the frame's bytes.
    const size_t pictureBytes = size_t(c.lines) * device_api::kFrameLineBytes;
    ASSERT_EQ(bmp.size(), kBmpHeaderBytes + pictureBytes);
    std::vector<uint8_t> expected(stream.frameBytes);
    ASSERT_TRUE(dv25::EncodeFrame(reinterpret_cast<const uint8_t*>(bmp.data()) + kBmpHeaderBytes,
                                  c.system, c.aspectRatio,
                                  dv25::ByteSpan(expected.data(), expected.size())));
    for (size_t i = 0; i < stream.frames(); ++i) {
        ASSERT_EQ(stream.Frame(i), expected) << "frame " << i;
    }
    EXPECT_EQ(stream.bytes[3], c.headerDsf);
    // Sequence 0 holds the source-control pack at VAUX pack 40: block 5, pack 10.
    const uint8_t* control = &stream.bytes[5 * 80 + 3 + 5 * 10];
    EXPECT_EQ(control[0], 0x61);
    EXPECT_EQ(control[2] & 0x07, c.display);
    EXPECT_NE(DeviceLog(bench.plugins.folder())
                  .find("Frames\\frame-000001.dv (" + std::to_string(c.repeats) + " DV frames)"),
              std::string::npos)
        << DeviceLog(bench.plugins.folder());
}

INSTANTIATE_TEST_SUITE_P(Device, DvStream, ::testing::ValuesIn(kSystems), test_support::CaseName());

struct EncodingCase {
    const char* name;
    bool dvFiles;
    bool liveStream;
};

const EncodingCase kEncodingCases[] = {
    {"DvFilesAlone", true, false},
    {"LiveStreamAlone", false, true},
    {"DvFilesAndLiveStream", true, true},
};

class DvEncodings : public ::testing::TestWithParam<EncodingCase> {};

// However many DV outputs are on, each shown frame is encoded once and handed to all of them:
// the device's log line of every FWG_ShowImage counts one encoding.
TEST_P(DvEncodings, OnePerShownFrameForEveryDvOutput) {
    const EncodingCase& c = GetParam();
    constexpr int kShown = 3;
    const std::string kEncodingsNote = ", DV25 encodings ";
    const int port = FreePort();
    std::string ini = DeviceIni("NTSC");
    if (c.dvFiles) ini += "dv_folder = Streams\ndv_seconds = 0.1\n";
    if (c.liveStream) ini += "stream_port = " + std::to_string(port) + "\n";
    DirectDevice device("", &ini);
    ASSERT_TRUE(device.loaded());
    device.Start();
    for (int i = 0; i < kShown; ++i) {
        EXPECT_EQ(device.ShowImage(TestFrame(device_api::kNtscLines).data()), fwsim::kOk);
    }
    device.ChangeState(0);  // ends the live stream, so that the library can unload

    const std::string log = DeviceLog(device.folder());
    EXPECT_EQ(
        log.find("stream: listening on 127.0.0.1:" + std::to_string(port)) != std::string::npos,
        c.liveStream)
        << log;
    EXPECT_EQ(Exists(device.folder() + L"\\Streams\\frame-000003.dv"), c.dvFiles);
    int shown = 0;
    for (const std::string& line : DeviceLogLines(device.folder())) {
        if (line.find("FWG_ShowImage") == std::string::npos) continue;
        ++shown;
        const size_t note = line.find(kEncodingsNote);
        ASSERT_NE(note, std::string::npos) << line;
        EXPECT_EQ(std::atoi(line.c_str() + note + kEncodingsNote.size()), 1) << line;
    }
    EXPECT_EQ(shown, kShown) << log;
}

INSTANTIATE_TEST_SUITE_P(Device, DvEncodings, ::testing::ValuesIn(kEncodingCases),
                         test_support::CaseName());

struct DurationCase {
    const char* name;
    const char* setting;
    size_t repeats;
    bool refused;  // the log explains, and the default of one second is used
};

const DurationCase kDurations[] = {
    {"Tenth", "0.1", 3, false},    {"Whole", "3", 90, false},     {"Longest", "10", 300, false},
    {"Zero", "0", 30, true},       {"TooLong", "10.5", 30, true}, {"Negative", "-1", 30, true},
    {"Exponent", "1e1", 30, true}, {"Words", "one", 30, true},    {"TwoPoints", "1.2.3", 30, true},
    {"Comma", "0,5", 30, true},
};

class DvDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DvDuration, IsWholeFramesWithinItsRange) {
    const DurationCase& c = GetParam();
    const std::string ini =
        DeviceIni("NTSC") + "dv_folder = Streams\ndv_seconds = " + c.setting + "\n";
    DirectDevice device("", &ini);
    ASSERT_TRUE(device.loaded());
    device.Start();
    EXPECT_EQ(device.ShowImage(TestFrame(device_api::kNtscLines).data()), fwsim::kOk);
    std::string dv;
    ASSERT_TRUE(ReadTextFile(device.folder() + L"\\Streams\\frame-000001.dv", dv));
    EXPECT_EQ(dv.size(), c.repeats * dv25::FrameBytes(dv25::System::k525_60));
    const bool explained =
        DeviceLog(device.folder()).find(std::string("dv_seconds \"") + c.setting + "\" is not") !=
        std::string::npos;
    EXPECT_EQ(explained, c.refused) << DeviceLog(device.folder());
}

INSTANTIATE_TEST_SUITE_P(Device, DvDuration, ::testing::ValuesIn(kDurations),
                         test_support::CaseName());

TEST(DvStreamNumbers, GoOnAfterTheHighestThereOneFilePerShownFrame) {
    test_support::ExpectNumbersGoOnAfterTheHighest(
        DeviceIni("NTSC") + "dv_folder = Streams\ndv_seconds = 0.1\n", L"Streams",
        {L"frame-000009.dv"}, {L"frame-000010.dv", L"frame-000011.dv"});
}

// A folder that cannot be made fails the frame with the reason and leaves no file;
// a folder outside the library's is refused when the settings are read.
TEST(DvStreamFolder, FailsLoudlyAndNeverWritesOutside) {
    {
        const std::string ini = DeviceIni("NTSC") + "dv_folder = Streams\n";
        DirectDevice device("", &ini);
        ASSERT_TRUE(device.loaded());
        ASSERT_TRUE(WriteTextFile(device.folder() + L"\\Streams", "a file in the way"));
        device.Start();
        const int32_t status = device.ShowImage(TestFrame(device_api::kNtscLines).data());
        EXPECT_EQ(status, fwsim::kOutputFolderUnusable) << std::hex << status;
        EXPECT_NE(DeviceLog(device.folder())
                      .find("DV folder Streams could not be used: Streams is a file, not a folder"),
                  std::string::npos);
    }
    for (const char* outside : {"..\\escape", "C:\\escape", "\\escape"}) {
        const std::string ini = DeviceIni("NTSC") + "dv_folder = " + outside + "\n";
        DirectDevice device("", &ini);
        ASSERT_TRUE(device.loaded());
        device.Start();
        EXPECT_EQ(device.ShowImage(TestFrame(device_api::kNtscLines).data()), fwsim::kOk)
            << outside;
        EXPECT_FALSE(Exists(device.folder() + L"\\..\\escape")) << outside;
        EXPECT_FALSE(Exists(L"C:\\escape")) << outside;
        EXPECT_NE(
            DeviceLog(device.folder()).find("dv_folder \"" + std::string(outside) + "\" is not"),
            std::string::npos)
            << outside;
    }
}

}  // namespace
