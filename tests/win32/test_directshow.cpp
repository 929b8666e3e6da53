// The DirectShow device (kind = directshow) through the real FireWire.dll, against the tests'
// DV device filter registered under the video input devices: the graph it builds and the
// media type it connects with, the states, the samples the device receives and their times,
// the failures (no device, a refused connection, a device that goes away), and every call of
// the device's made to fail in turn with nothing left alive afterwards.
#include <dshow.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/com_ptr.h"
#include "firewire/directshow/sample_times.h"
#include "firewire/dv/dv25.h"
#include "firewire/library/device_status.h"
#include "interface/device_library.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/dv_device_client.h"
#include "tests/win32/support/import_patch.h"
#include "tests/win32/support/test_bench.h"
#include "tests/win32/support/window_capture.h"

namespace {

using dv_device::FormatKind;
using test_support::DirectDevice;
using test_support::DvDeviceClient;
using test_support::HostCode;

constexpr int32_t kStopped = 0;
constexpr int32_t kPaused = device_api::kStatePaused;
constexpr int32_t kRunning = device_api::kStateRunning;
constexpr DWORD kSampleWaitMs = 3000;

std::string DirectShowIni(const std::string& directShow = "") {
    return "[device]\nkind = directshow\n[output]\nmonitor = no\n[directshow]\n" + directShow;
}

fwsim::VideoStandard StandardOf(bool pal) {
    return pal ? fwsim::VideoStandard::kPal : fwsim::VideoStandard::kNtsc;
}

int LinesOf(bool pal) { return pal ? device_api::kPalLines : device_api::kNtscLines; }

std::vector<uint8_t> Encoded(const std::vector<uint8_t>& frame, bool pal) {
    const dv25::System system = fwsim::DvSystemOf(StandardOf(pal));
    std::vector<uint8_t> dif(dv25::FrameBytes(system));
    EXPECT_TRUE(
        dv25::EncodeFrame(frame.data(), system, dv25::AspectRatio::k4x3, {dif.data(), dif.size()}));
    return dif;
}

// Ends the device's graph however the test ends, so that no graph outlives its test.
class TerminatedAtEnd {
public:
    explicit TerminatedAtEnd(const DirectDevice& device) : device_(device) {}
    ~TerminatedAtEnd() {
        if (device_.loaded()) device_.Terminate();
    }
    TerminatedAtEnd(const TerminatedAtEnd&) = delete;
    TerminatedAtEnd& operator=(const TerminatedAtEnd&) = delete;

private:
    const DirectDevice& device_;
};

// The device library as kind = directshow in a folder of its own, with `directShow` as its
// [directshow] section and `more` after it; its graph ends with the test.
class DirectShowLibrary {
public:
    explicit DirectShowLibrary(const std::string& directShow = "", const std::string& more = "")
        : ini_(DirectShowIni(directShow) + more), device_("", &ini_), terminated_(device_) {}

    const DirectDevice& device() const { return device_; }

private:
    const std::string ini_;
    DirectDevice device_;
    TerminatedAtEnd terminated_;
};

// The filter, set up afresh for each test.
class DirectShowDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(filter.ready());
        filter.Setup(dv_device::Setup{});
        liveAtStart_ = filter.LiveFilters();
    }
    // Counted from the start, so that a test cut short is not taken for a leak of the next.
    void TearDown() override {
        EXPECT_EQ(filter.LiveFilters(), liveAtStart_) << "a device filter leaked";
    }

    // The device reports PAL (or NTSC) from now on.
    void UseStandard(bool pal) const {
        dv_device::Setup setup;
        setup.pal = pal;
        filter.Setup(setup);
    }

    DvDeviceClient filter;
    int liveAtStart_ = 0;
};

// ---- The settings that choose it -----------------------------------------------------------

struct SettingCase {
    const char* name;
    const char* ini;
    const char* logged;  // what the library's log must say once it started
};

class Settings : public DirectShowDevice, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(Settings, ChooseTheDeviceAndAreReportedWhenWrong) {
    const std::string ini = GetParam().ini;
    DirectDevice device("", &ini);
    ASSERT_TRUE(device.loaded());
    uint8_t isNtsc = 1;
    EXPECT_EQ(device.IsGraphActive(&isNtsc) & 0xFF, 0u);
    EXPECT_TRUE(test_support::DeviceLogMentions(device.folder(), GetParam().logged))
        << test_support::DeviceLog(device.folder());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Settings,
    ::testing::Values(
        SettingCase{"SimulatedByDefault", "[output]\nmonitor = no\n",
                    "settings: simulated device, NTSC"},
        SettingCase{"DirectShowInAnyCase", "[device]\nkind = DirectShow\n[output]\nmonitor = no\n",
                    "settings: DirectShow device (the first that takes DV), renderer none"},
        SettingCase{"UnknownKind", "[device]\nkind = camera\n[output]\nmonitor = no\n",
                    "kind \"camera\" is not simulated or directshow; the default (simulated) is "
                    "used"},
        SettingCase{"NamedDevice",
                    "[device]\nkind = directshow\n[directshow]\ndevice = Sony DSR-11\n",
                    "settings: DirectShow device \"Sony DSR-11\", renderer none"},
        SettingCase{"UnknownRenderer",
                    "[device]\nkind = directshow\n[directshow]\nrenderer = huge\n",
                    "renderer \"huge\" is not none, video or vmr9; the default (none) is used"},
        SettingCase{"Vmr9", "[device]\nkind = directshow\n[directshow]\nrenderer = VMR9\n",
                    "renderer VMR-9"}),
    test_support::CaseName());

// ---- The graph and its media type -----------------------------------------------------------

struct TopologyCase {
    const char* name;
    bool pal;
    FormatKind format;
    const char* connected;
};

class Topology : public DirectShowDevice, public ::testing::WithParamInterface<TopologyCase> {};

TEST_P(Topology, FindsTheDeviceReadsItsStandardAndConnectsInterleavedDv) {
    const TopologyCase& c = GetParam();
    dv_device::Setup setup;
    setup.pal = c.pal;
    setup.format = c.format;
    filter.Setup(setup);
    const DirectShowLibrary library;
    const DirectDevice& device = library.device();
    ASSERT_TRUE(device.loaded());
    uint8_t isNtsc = 1;
    EXPECT_EQ(device.IsGraphActive(&isNtsc) & 0xFF, 0u);
    ASSERT_EQ(device.Initialize(&isNtsc), fwsim::kOk);
    EXPECT_EQ(isNtsc, c.pal ? 0 : 1);
    isNtsc = 7;
    EXPECT_EQ(device.IsGraphActive(&isNtsc) & 0xFF, 1u);
    EXPECT_EQ(isNtsc, c.pal ? 0 : 1);
    EXPECT_TRUE(test_support::DeviceLogMentions(
        device.folder(), "found \"Test DV Camera and VCR\" among the video input devices"));
    EXPECT_TRUE(test_support::DeviceLogMentions(device.folder(), c.connected))
        << test_support::DeviceLog(device.folder());
    EXPECT_EQ(device.Terminate(), fwsim::kOk);
    EXPECT_EQ(device.IsGraphActive(&isNtsc) & 0xFF, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Graph, Topology,
    ::testing::Values(TopologyCase{"NtscDvInfo", false, FormatKind::kDvInfo,
                                   "with Interleaved/dvsd, DvInfo, 120000-byte samples"},
                      TopologyCase{"PalDvInfo", true, FormatKind::kDvInfo,
                                   "with Interleaved/dvsd, DvInfo, 144000-byte samples"},
                      TopologyCase{"NtscLines", false, FormatKind::kVideoInfo,
                                   "with Interleaved/dvsd, DvInfo, 120000-byte samples"},
                      TopologyCase{"PalLines", true, FormatKind::kVideoInfo,
                                   "with Interleaved/dvsd, DvInfo, 144000-byte samples"}),
    test_support::CaseName());

// ---- States ---------------------------------------------------------------------------------

TEST_F(DirectShowDevice, StatesAreTheGraphsConfirmedAndAFramePausedIsRefused) {
    dv_device::Setup setup;
    setup.cueMs = 50;
    filter.Setup(setup);
    const DirectShowLibrary library;
    const DirectDevice& device = library.device();
    ASSERT_TRUE(device.loaded());
    uint8_t isNtsc = 1;
    ASSERT_EQ(device.Initialize(&isNtsc), fwsim::kOk);
    const std::vector<uint8_t> frame = test_support::TestFrame(device_api::kNtscLines);
    EXPECT_EQ(device.ShowImage(frame.data()), fwsim::kGraphNotRunning);  // stopped
    EXPECT_EQ(device.ChangeState(kPaused), fwsim::kOk);
    EXPECT_TRUE(test_support::DeviceLogMentions(device.folder(),
                                                "FWG_ChangeState(1) -> 0x00000000 S_OK; "
                                                "intermediate, then paused"))
        << test_support::DeviceLog(device.folder());
    EXPECT_EQ(filter.Samples().size(), 1u) << "the paused device shows one picture";
    EXPECT_EQ(device.ShowImage(frame.data()), fwsim::kGraphNotRunning);
    EXPECT_EQ(HostCode(fwsim::kGraphNotRunning), 550);
    EXPECT_EQ(device.ChangeState(kRunning), fwsim::kOk);
    EXPECT_EQ(device.ChangeState(kPaused), fwsim::kOk);
    EXPECT_EQ(device.ChangeState(kStopped), fwsim::kOk);
    EXPECT_EQ(device.ChangeState(kRunning), fwsim::kOk);
    EXPECT_EQ(device.ChangeState(5), fwsim::kInvalidArgument);
    EXPECT_EQ(filter.States(), "pause run pause stop pause run");
    EXPECT_TRUE(test_support::DeviceLogMentions(device.folder(),
                                                "FWG_ChangeState(2) -> "
                                                "0x00000000 S_OK; running"));
    EXPECT_EQ(device.Terminate(), fwsim::kOk);
    EXPECT_EQ(device.ChangeState(kRunning), fwsim::kGraphNotBuilt);
}

// ---- Samples --------------------------------------------------------------------------------

class Samples : public DirectShowDevice, public ::testing::WithParamInterface<bool> {};

TEST_P(Samples, AreTheFramesEncodingOneFramePeriodApart) {
    const bool pal = GetParam();
    UseStandard(pal);
    const DirectShowLibrary library;
    const DirectDevice& device = library.device();
    ASSERT_TRUE(device.loaded());
    device.Start();
    ASSERT_FALSE(HasFailure()) << "the device did not start";
    const std::vector<uint8_t> frame = test_support::TestFrame(LinesOf(pal));
    ASSERT_EQ(device.ShowImage(frame.data()), fwsim::kOk);
    const size_t before = filter.Samples().size();
    ASSERT_TRUE(filter.WaitForSamples(before + 12, kSampleWaitMs));
    EXPECT_EQ(device.ChangeState(kStopped), fwsim::kOk);

    const std::vector<uint8_t> expected = Encoded(frame, pal);
    EXPECT_EQ(filter.LastSample(), expected) << "the last sample is not the frame's encoding";
    const uint32_t newHash = test_support::SampleHash(expected);
    const std::vector<dv_device::Sample> samples = filter.Samples();
    size_t firstNew = samples.size();
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].size, expected.size()) << "sample " << i;
        ASSERT_TRUE(samples[i].hasTimes) << "sample " << i;
        if (firstNew == samples.size() && samples[i].hash == newHash) firstNew = i;
        if (firstNew < i) {
            EXPECT_EQ(samples[i].hash, newHash) << "sample " << i;
        }
    }
    ASSERT_LT(firstNew, samples.size());
    const fwsim::VideoStandard standard = StandardOf(pal);
    for (size_t i = 1; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].start, samples[i - 1].stop) << "sample " << i;
        const int64_t period = samples[i].start - samples[i - 1].start;
        EXPECT_NEAR(double(period), double(fwsim::FramePeriod(standard)), 1.0) << "sample " << i;
    }
    EXPECT_EQ(device.Terminate(), fwsim::kOk);
}

INSTANTIATE_TEST_SUITE_P(Standards, Samples, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Pal" : "Ntsc");
                         });

// ---- ffmpeg's view of the samples ----------------------------------------------------------

constexpr double kLeastPsnr = 30.0;  // RGB after DV25 and ffmpeg's decoder, smooth pictures
constexpr DWORD kDecoderWaitMs = 60000;

// A smooth picture: the gradients DV25 codes well, so that ffmpeg's picture is close to it.
std::vector<uint8_t> SmoothFrame(int lines) {
    std::vector<uint8_t> frame(size_t(lines) * device_api::kFrameLineBytes);
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < device_api::kFrameWidth; ++x) {
            uint8_t* bgr = &frame[size_t(y) * device_api::kFrameLineBytes + size_t(x) * 3];
            bgr[0] = uint8_t(40 + x * 160 / device_api::kFrameWidth);
            bgr[1] = uint8_t(30 + y * 180 / lines);
            bgr[2] = uint8_t(200 - (x + y) * 150 / (device_api::kFrameWidth + lines));
        }
    }
    return frame;
}

// ffmpeg on the Linux side (dv_file_decoder.sh), through files in its exchange folder.
class FfmpegDecoder {
public:
    FfmpegDecoder() {
        wchar_t folder[MAX_PATH];
        if (GetEnvironmentVariableW(L"VP_DECODER_EXCHANGE", folder, MAX_PATH) > 0)
            exchange_ = folder;
    }
    bool available() const { return !exchange_.empty(); }

    // The PSNR of the DV frame's picture, as ffmpeg decodes it, against the device frame;
    // false when ffmpeg gave no answer or failed.
    bool Psnr(const std::vector<uint8_t>& dv, const std::vector<uint8_t>& frame, int lines,
              double& psnr) {
        const std::wstring n = std::to_wstring(Served()++);
        const std::string dvName = "sample-" + test_support::Narrow(n) + ".dv";
        const std::string frameName = "frame-" + test_support::Narrow(n) + ".bgr";
        if (!test_support::WriteTextFile(exchange_ + L"\\" + test_support::Widen(dvName),
                                         std::string(dv.begin(), dv.end())) ||
            !test_support::WriteTextFile(exchange_ + L"\\" + test_support::Widen(frameName),
                                         std::string(frame.begin(), frame.end())))
            return false;
        if (!test_support::WriteTextFile(exchange_ + L"\\request-" + n,
                                         dvName + " " + frameName + " " + std::to_string(lines)))
            return false;
        std::string answer;
        const DWORD start = GetTickCount();
        while (!test_support::ReadTextFile(exchange_ + L"\\answer-" + n, answer)) {
            if (GetTickCount() - start > kDecoderWaitMs) return false;
            Sleep(50);
        }
        int status = -1;
        return std::sscanf(answer.c_str(), "%d %lf", &status, &psnr) == 2 && status == 0;
    }

private:
    // Requests are numbered for the whole run of the program, as the decoder serves them.
    static int& Served() {
        static int served = 0;
        return served;
    }

    std::wstring exchange_;
};

TEST_P(Samples, DecodeWithFfmpegToTheFrameSent) {
    const bool pal = GetParam();
    FfmpegDecoder decoder;
    ASSERT_TRUE(decoder.available()) << "run through tests/win32/dv_file_decoder.sh";
    UseStandard(pal);
    const DirectShowLibrary library;
    const DirectDevice& device = library.device();
    ASSERT_TRUE(device.loaded());
    device.Start();
    ASSERT_FALSE(HasFailure()) << "the device did not start";
    const std::vector<uint8_t> frame = SmoothFrame(LinesOf(pal));
    ASSERT_EQ(device.ShowImage(frame.data()), fwsim::kOk);
    ASSERT_EQ(device.ChangeState(kPaused), fwsim::kOk);  // the new frame goes out at the latest
    double psnr = 0;
    ASSERT_TRUE(decoder.Psnr(filter.LastSample(), frame, LinesOf(pal), psnr))
        << "ffmpeg could not decode the device's sample";
    EXPECT_GE(psnr, kLeastPsnr);
    // The picture before it, black, is far from the frame: the PSNR tells them apart.
    const std::vector<uint8_t> black(frame.size(), 0);
    double ofBlack = 0;
    ASSERT_TRUE(decoder.Psnr(filter.LastSample(), black, LinesOf(pal), ofBlack));
    EXPECT_LT(ofBlack, psnr - 10.0);
    std::printf(
        "ffmpeg's picture of the %s sample: %.2f dB against the frame, %.2f against "
        "black\n",
        pal ? "PAL" : "NTSC", psnr, ofBlack);
}

// ---- Failures -------------------------------------------------------------------------------

struct NoDeviceCase {
    const char* name;
    bool takesDv;
    bool refuses;
    const char* directShow;  // the [directshow] section
    int32_t status;
    int16_t hostCode;
};

class Failures : public DirectShowDevice, public ::testing::WithParamInterface<NoDeviceCase> {};

TEST_P(Failures, InitializeReportsTheRealStatus) {
    const NoDeviceCase& c = GetParam();
    dv_device::Setup setup;
    setup.takesDv = c.takesDv;
    setup.refusesConnection = c.refuses;
    filter.Setup(setup);
    const DirectShowLibrary library(c.directShow);
    const DirectDevice& device = library.device();
    ASSERT_TRUE(device.loaded());
    uint8_t isNtsc = 1;
    EXPECT_EQ(device.Initialize(&isNtsc), c.status);
    EXPECT_EQ(HostCode(c.status), c.hostCode);
    EXPECT_EQ(device.IsGraphActive(&isNtsc) & 0xFF, 0u);
    EXPECT_EQ(device.ChangeState(kRunning), fwsim::kGraphNotBuilt);
    filter.Setup(dv_device::Setup{});
    if (std::string(c.directShow).empty()) {
        EXPECT_EQ(device.Initialize(&isNtsc), fwsim::kOk) << "a device that came later is found";
        EXPECT_EQ(device.Terminate(), fwsim::kOk);
    }
}

INSTANTIATE_TEST_SUITE_P(Graph, Failures,
                         ::testing::Values(NoDeviceCase{"NoFilterTakesDv", false, false, "",
                                                        fwsim::kDeviceNotConnected, 1167},
                                           NoDeviceCase{"NamedDeviceAbsent", true, false,
                                                        "device = Sony DSR-11\n",
                                                        fwsim::kDeviceNotConnected, 1167},
                                           NoDeviceCase{"ConnectionRefused", true, true, "",
                                                        fwsim::kGraphCannotConnect, 535}),
                         test_support::CaseName());

TEST_F(DirectShowDevice, ANamedDeviceIsFoundByItsName) {
    const DirectShowLibrary library("device = test dv camera and vcr\n");
    const DirectDevice& device = library.device();
    ASSERT_TRUE(device.loaded());
    uint8_t isNtsc = 1;
    EXPECT_EQ(device.Initialize(&isNtsc), fwsim::kOk);
    EXPECT_EQ(device.Terminate(), fwsim::kOk);
}

TEST_F(DirectShowDevice, ADeviceThatGoesAwayWhileRunningIsReported) {
    const DirectShowLibrary library;
    const DirectDevice& device = library.device();
    ASSERT_TRUE(device.loaded());
    device.Start();
    ASSERT_FALSE(HasFailure()) << "the device did not start";
    const std::vector<uint8_t> frame = test_support::TestFrame(device_api::kNtscLines);
    ASSERT_EQ(device.ShowImage(frame.data()), fwsim::kOk);
    filter.GoAway();
    Sleep(200);
    EXPECT_EQ(device.ShowImage(frame.data()), fwsim::kDeviceNotConnected);
    EXPECT_TRUE(test_support::DeviceLogMentions(device.folder(), "the device went away"));
    // The next command asks whether the graph is set up: it is not, and the device is looked
    // for again, as the module does without ever calling FWG_Terminate.
    uint8_t isNtsc = 1;
    EXPECT_EQ(device.IsGraphActive(&isNtsc) & 0xFF, 0u);
    EXPECT_EQ(device.Initialize(&isNtsc), fwsim::kDeviceNotConnected) << "the device is gone";
    filter.Setup(dv_device::Setup{});
    EXPECT_EQ(device.Initialize(&isNtsc), fwsim::kOk) << "the device came back";
    EXPECT_EQ(device.ChangeState(kRunning), fwsim::kOk);
    EXPECT_EQ(device.ShowImage(frame.data()), fwsim::kOk);
    EXPECT_EQ(device.Terminate(), fwsim::kOk);
}

// ---- The other outputs beside the graph -----------------------------------------------------

TEST_F(DirectShowDevice, TheFilesAndTheDeviceShareTheFramesOneEncoding) {
    const DirectShowLibrary library("", "[output]\ndv_folder = Dv\ndv_seconds = 0.1\n");
    const DirectDevice& device = library.device();
    ASSERT_TRUE(device.loaded());
    device.Start();
    ASSERT_FALSE(HasFailure()) << "the device did not start";
    const std::vector<uint8_t> frame = test_support::TestFrame(device_api::kNtscLines);
    ASSERT_EQ(device.ShowImage(frame.data()), fwsim::kOk);
    ASSERT_EQ(device.ChangeState(kPaused), fwsim::kOk);  // the new frame goes out at the latest
    std::string file;
    ASSERT_TRUE(test_support::ReadTextFile(device.folder() + L"\\Dv\\frame-000001.dv", file));
    const std::vector<uint8_t> expected = Encoded(frame, false);
    ASSERT_GE(file.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin(),
                           [](uint8_t a, char b) { return a == uint8_t(b); }));
    EXPECT_EQ(filter.LastSample(), expected);
    EXPECT_TRUE(test_support::DeviceLogMentions(device.folder(), "DV25 encodings 1"))
        << test_support::DeviceLog(device.folder());
}

// ---- The renderer a person can see ---------------------------------------------------------

// A visible top-level window of this process that is no dialog: the renderer's.
BOOL CALLBACK FindRendererWindow(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) ||
        test_support::ClassName(window) == test_support::kDialogClass)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

HWND WaitForRendererWindow(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        HWND found = nullptr;
        EnumWindows(FindRendererWindow, reinterpret_cast<LPARAM>(&found));
        if (found != nullptr || GetTickCount() - start > timeoutMs) return found;
        Sleep(20);
    }
}

struct RendererCase {
    const char* name;
    const char* renderer;
    const char* logged;
};

class Renderer : public DirectShowDevice, public ::testing::WithParamInterface<RendererCase> {};

TEST_P(Renderer, ItsWindowShowsTheFrameTheDeviceIsSent) {
    const RendererCase& c = GetParam();
    const DirectShowLibrary library(std::string("renderer = ") + c.renderer + "\n");
    const DirectDevice& device = library.device();
    ASSERT_TRUE(device.loaded());
    uint8_t isNtsc = 1;
    ASSERT_EQ(device.Initialize(&isNtsc), fwsim::kOk);
    EXPECT_TRUE(test_support::DeviceLogMentions(device.folder(), c.logged))
        << test_support::DeviceLog(device.folder());
    ASSERT_EQ(device.ChangeState(kRunning), fwsim::kOk);
    const std::vector<uint8_t> frame = test_support::TestFrame(device_api::kNtscLines);
    ASSERT_EQ(device.ShowImage(frame.data()), fwsim::kOk);
    const HWND window = WaitForRendererWindow(kSampleWaitMs);
    ASSERT_NE(window, nullptr);
    Sleep(500);  // a few frame periods: the renderer has shown the new frame
    test_support::SaveScreenshot(window, L"directshow-" + test_support::Widen(c.name));
    RECT client{};
    GetClientRect(window, &client);
    ASSERT_EQ(client.right, device_api::kFrameWidth);
    ASSERT_EQ(client.bottom, device_api::kNtscLines);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT outer{};
    GetWindowRect(window, &outer);
    const test_support::PaintedClient screen = test_support::ScreenOf(window);
    int differing = 0;
    for (int y = 0; y < device_api::kNtscLines; ++y) {
        // The frame's first line is the picture's bottom one.
        const uint8_t* line =
            &frame[size_t(device_api::kNtscLines - 1 - y) * device_api::kFrameLineBytes];
        for (int x = 0; x < device_api::kFrameWidth; ++x) {
            const uint8_t* bgr = line + size_t(x) * 3;
            const COLORREF shown = screen.At(origin.x - outer.left + x, origin.y - outer.top + y);
            if (shown != RGB(bgr[2], bgr[1], bgr[0])) ++differing;
        }
    }
    EXPECT_EQ(differing, 0) << "pixels of the renderer's window unlike the frame";
    EXPECT_EQ(device.Terminate(), fwsim::kOk);
}

INSTANTIATE_TEST_SUITE_P(
    Graph, Renderer,
    ::testing::Values(
        RendererCase{"VideoRenderer", "video",
                     "the Video Renderer shows the picture, Video/RGB24, VideoInfo 720x480"},
        RendererCase{"Vmr9", "vmr9", "VMR-9 shows the picture, Video/RGB24, VideoInfo 720x480"}),
    test_support::CaseName());

// ---- Through the module in the stand-in host ------------------------------------------------

TEST_F(DirectShowDevice, TheSendCommandReachesTheDeviceAsTheComposedFramesEncoding) {
    test_support::BenchOptions options(
        {test_support::kRegularDevice, DirectShowIni() + "[output]\nframes_folder = Frames\n"});
    test_support::TestBench bench(options);
    ASSERT_TRUE(bench.module);
    const stand_in::CommandOutcome outcome = bench.Run(test_support::kSendToDevice);
    EXPECT_EQ(outcome.result, 0);
    std::string bmp;
    ASSERT_TRUE(test_support::ReadTextFile(bench.Frame(1), bmp));
    constexpr size_t kBmpHeader = 54;
    ASSERT_EQ(bmp.size(),
              kBmpHeader + size_t(device_api::kNtscLines) * device_api::kFrameLineBytes);
    const std::vector<uint8_t> frame(bmp.begin() + kBmpHeader, bmp.end());
    // Paused at the end of the command, the device was last sent the new frame.
    EXPECT_EQ(filter.LastSample(), Encoded(frame, false));
    EXPECT_EQ(filter.States(), "pause run pause");
    // The module keeps its device set up between commands; the test ends the graph itself.
    const HMODULE library = GetModuleHandleW((bench.plugins.folder() + L"\\FireWire.dll").c_str());
    ASSERT_NE(library, nullptr);
    auto terminate = reinterpret_cast<device_api::TerminateFn>(
        reinterpret_cast<void*>(GetProcAddress(library, device_api::kTerminateName)));
    ASSERT_NE(terminate, nullptr);
    EXPECT_EQ(terminate(), fwsim::kOk);
}

// ---- A soak of sends through the graph ------------------------------------------------------

// The commands of a session as the module drives the device, which stays set up between
// them: paused, running while frames are shown, paused again.
void SendCommands(const DirectDevice& device, const std::vector<uint8_t>& frame, int commands,
                  int frames) {
    for (int command = 0; command < commands; ++command) {
        ASSERT_EQ(device.ChangeState(kRunning), fwsim::kOk);
        for (int i = 0; i < frames; ++i) {
            ASSERT_EQ(device.ShowImage(frame.data()), fwsim::kOk);
            Sleep(10);
        }
        ASSERT_EQ(device.ChangeState(kPaused), fwsim::kOk);
    }
}

// Threads of the graph's own that end a little after a state change hold their handles
// until then.
constexpr DWORD kSettleMs = 300;
// Wine's graph keeps a handle now and then: 4 or 5 over 30 or 60 commands here, the same
// whatever the library did, while the library makes no handle of its own per command. A leak
// of the library's would be one or more a command.
constexpr int kPlatformHandlesTolerated = 8;

TEST_F(DirectShowDevice, ASoakOfSendsThroughTheGraphLeavesNoFilterAndNoHandle) {
    constexpr int kCommands = 60, kFramesPerCommand = 30;
    const DirectShowLibrary library;
    const DirectDevice& device = library.device();
    ASSERT_TRUE(device.loaded());
    const std::vector<uint8_t> frame = test_support::TestFrame(device_api::kNtscLines);
    uint8_t isNtsc = 1;
    ASSERT_EQ(device.Initialize(&isNtsc), fwsim::kOk);
    ASSERT_EQ(device.ChangeState(kPaused), fwsim::kOk);
    SendCommands(device, frame, 5, kFramesPerCommand);  // what stays made once is made now
    Sleep(kSettleMs);
    const int handlesBefore = test_support::CountKernelHandles();
    const size_t samplesBefore = filter.Samples().size();
    SendCommands(device, frame, kCommands, kFramesPerCommand);
    Sleep(kSettleMs);
    const int handlesAfter = test_support::CountKernelHandles();
    const size_t samples = filter.Samples().size() - samplesBefore;
    EXPECT_EQ(device.Terminate(), fwsim::kOk);
    std::printf(
        "soak: %d commands, %d frames, %zu samples; kernel handles %d before, %d after; "
        "device filters alive after the graph %d\n",
        kCommands, kCommands * kFramesPerCommand, samples, handlesBefore, handlesAfter,
        filter.LiveFilters() - liveAtStart_);
    EXPECT_GE(samples, size_t(kCommands) * 4) << "the graph hardly ran";
    EXPECT_LE(handlesAfter - handlesBefore, kPlatformHandlesTolerated);
    EXPECT_EQ(filter.LiveFilters(), liveAtStart_);
}

// ---- Every call of the device's made to fail in turn ---------------------------------------

constexpr int32_t kInjectedStatus = static_cast<int32_t>(0x800700AAu);  // ERROR_BUSY

// The steps of a run as the module and the device library take them.
enum Step { kInitialize, kPause, kRun, kFirstShow, kLaterShow, kStop, kSteps };
const char* const kStepNames[] = {"Initialize", "Pause", "Run", "ShowImage", "ShowImage 2", "Stop"};

struct FaultCase {
    const char* name;  // the device's call
    int32_t failFrom;
    int failingStep;  // kSteps: the run completes (the library does without the call)
    int32_t status;   // what the failing step gives
};

// Runs the steps against the device set up with the fault; gives each step's status.
std::vector<int32_t> RunSteps(const DvDeviceClient& filter, const dv_device::Setup& setup) {
    filter.Setup(setup);
    const DirectShowLibrary library;
    const DirectDevice& device = library.device();
    std::vector<int32_t> statuses;
    if (!device.loaded()) return statuses;
    uint8_t isNtsc = 1;
    const std::vector<uint8_t> frame = test_support::TestFrame(device_api::kNtscLines);
    statuses.push_back(device.Initialize(&isNtsc));
    statuses.push_back(device.ChangeState(kPaused));
    statuses.push_back(device.ChangeState(kRunning));
    statuses.push_back(device.ShowImage(frame.data()));
    filter.WaitForSamples(6, kSampleWaitMs);
    statuses.push_back(device.ShowImage(frame.data()));
    statuses.push_back(device.ChangeState(kStopped));
    EXPECT_EQ(device.Terminate(), fwsim::kOk);
    return statuses;
}

struct FaultCounts {
    int injected = 0;
    int survived = 0;
};

FaultCounts& Tally() {
    static FaultCounts counts;
    return counts;
}

class PrintFaultCounts : public ::testing::Environment {
public:
    void TearDown() override {
        if (Tally().injected == 0) return;
        std::printf("directshow fault matrix: %d faults injected, %d survived\n", Tally().injected,
                    Tally().survived);
    }
};

const ::testing::Environment* const kPrintFaultCounts =
    ::testing::AddGlobalTestEnvironment(new PrintFaultCounts);

class FaultMatrix : public DirectShowDevice, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultMatrix, TheFailingCallEndsItsStepAndLeavesNothingAlive) {
    const FaultCase& c = GetParam();
    dv_device::Setup setup;
    std::strncpy(setup.failCall, c.name, sizeof(setup.failCall) - 1);
    setup.failWith = kInjectedStatus;
    setup.failFrom = c.failFrom;
    const std::vector<int32_t> statuses = RunSteps(filter, setup);
    ASSERT_EQ(statuses.size(), size_t(kSteps));
    EXPECT_GE(filter.Calls(c.name), c.failFrom) << "the call was never made";
    int firstFailure = kSteps;
    for (int step = 0; step < kSteps && firstFailure == kSteps; ++step)
        if (statuses[size_t(step)] != fwsim::kOk) firstFailure = step;
    EXPECT_EQ(firstFailure, c.failingStep)
        << "failed at " << (firstFailure < kSteps ? kStepNames[firstFailure] : "no step");
    if (firstFailure < kSteps && c.failingStep < kSteps) {
        EXPECT_EQ(statuses[size_t(firstFailure)], c.status) << kStepNames[firstFailure];
    }
    const bool nothingAlive = filter.LiveFilters() == liveAtStart_;
    // With the fault lifted, the next run goes through.
    const std::vector<int32_t> again = RunSteps(filter, dv_device::Setup{});
    EXPECT_EQ(again, std::vector<int32_t>(kSteps, fwsim::kOk)) << "after the fault";
    ++Tally().injected;
    if (nothingAlive && !HasFailure()) ++Tally().survived;
}

INSTANTIATE_TEST_SUITE_P(
    DeviceCalls, FaultMatrix,
    ::testing::Values(
        // The enumerator's filter cannot be made, or shows no DV input: no device.
        FaultCase{"CreateInstance", 1, kInitialize, fwsim::kDeviceNotConnected},
        FaultCase{"EnumPins", 1, kInitialize, fwsim::kDeviceNotConnected},
        FaultCase{"QueryDirection", 1, kInitialize, fwsim::kDeviceNotConnected},
        // A pin that lists no types is asked whether it takes DV, and does.
        FaultCase{"EnumMediaTypes", 1, kSteps, fwsim::kOk},
        // Found, but the connection fails.
        FaultCase{"ReceiveConnection", 1, kInitialize, fwsim::kGraphCannotConnect},
        FaultCase{"NotifyAllocator", 1, kInitialize, fwsim::kGraphCannotConnect},
        // A device without an allocator of its own gets the source's.
        FaultCase{"GetAllocator", 1, kSteps, fwsim::kOk},
        // The states: the graph's failure as it came.
        FaultCase{"Pause", 1, kPause, kInjectedStatus},
        // Wine's graph reports a filter's failed GetState as E_FAIL, and does not pass on a
        // failed Run: the graph then never reaches running, which the library reports.
        FaultCase{"GetState", 1, kPause, static_cast<int32_t>(0x80004005u)},
        FaultCase{"Run", 1, kRun, fwsim::kWrongState}, FaultCase{"Stop", 1, kStop, kInjectedStatus},
        // The device refuses a sample while running: the next frame is refused with its status.
        FaultCase{"Receive", 3, kLaterShow, kInjectedStatus}),
    test_support::CaseName());

// ---- The library's own platform calls made to fail ------------------------------------------

// The class whose making fails, and with what.
const CLSID* g_refusedClass = nullptr;
using CoCreateInstanceFn = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
CoCreateInstanceFn g_realCoCreateInstance = nullptr;

HRESULT WINAPI RefusingCoCreateInstance(REFCLSID id, LPUNKNOWN outer, DWORD context, REFIID iid,
                                        LPVOID* object) {
    if (g_refusedClass != nullptr && id == *g_refusedClass) {
        *object = nullptr;
        return kInjectedStatus;
    }
    return g_realCoCreateInstance(id, outer, context, iid, object);
}

HRESULT WINAPI RefusingCoInitializeEx(LPVOID, DWORD) { return E_OUTOFMEMORY; }

struct PlatformFaultCase {
    const char* name;
    const CLSID* refused;  // null: entering COM fails instead
    const char* directShow;
    int32_t status;  // what FWG_Initialize gives
};

class PlatformFaults : public DirectShowDevice,
                       public ::testing::WithParamInterface<PlatformFaultCase> {};

TEST_P(PlatformFaults, InitializeGivesTheFailureAndLeavesNothingAlive) {
    const PlatformFaultCase& c = GetParam();
    const DirectShowLibrary library(c.directShow);
    const DirectDevice& device = library.device();
    ASSERT_TRUE(device.loaded());
    uint8_t isNtsc = 1;
    {
        test_support::ImportPatch create(device.module(), "ole32.dll", "CoCreateInstance",
                                         reinterpret_cast<void*>(RefusingCoCreateInstance));
        ASSERT_TRUE(create.applied());
        g_realCoCreateInstance = reinterpret_cast<CoCreateInstanceFn>(create.original());
        g_refusedClass = c.refused;
        std::optional<test_support::ImportPatch> enter;
        if (c.refused == nullptr) {
            enter.emplace(device.module(), "ole32.dll", "CoInitializeEx",
                          reinterpret_cast<void*>(RefusingCoInitializeEx));
            ASSERT_TRUE(enter->applied());
        }
        EXPECT_EQ(device.Initialize(&isNtsc), c.status);
        g_refusedClass = nullptr;
    }
    EXPECT_EQ(device.IsGraphActive(&isNtsc) & 0xFF, 0u);
    EXPECT_EQ(filter.LiveFilters(), liveAtStart_);
    ++Tally().injected;
    EXPECT_EQ(device.Initialize(&isNtsc), fwsim::kOk) << "once the fault is lifted";
    EXPECT_EQ(device.Terminate(), fwsim::kOk);
    if (!HasFailure()) ++Tally().survived;
}

INSTANTIATE_TEST_SUITE_P(
    LibraryCalls, PlatformFaults,
    ::testing::Values(PlatformFaultCase{"EnteringCom", nullptr, "", E_OUTOFMEMORY},
                      PlatformFaultCase{"SystemDeviceEnum", &CLSID_SystemDeviceEnum, "",
                                        kInjectedStatus},
                      PlatformFaultCase{"FilterGraph", &CLSID_FilterGraph, "", kInjectedStatus},
                      // The device brings no allocator: without the source's, nothing connects.
                      PlatformFaultCase{"MemoryAllocator", &CLSID_MemoryAllocator, "",
                                        fwsim::kGraphCannotConnect},
                      PlatformFaultCase{"VideoRenderer", &CLSID_VideoRenderer, "renderer = video\n",
                                        fwsim::kGraphCannotConnect},
                      PlatformFaultCase{"Vmr9", &CLSID_VideoMixingRenderer9, "renderer = vmr9\n",
                                        fwsim::kGraphCannotConnect}),
    test_support::CaseName());

}  // namespace
