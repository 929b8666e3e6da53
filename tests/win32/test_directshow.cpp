// The DirectShow device (kind = directshow) through the real FireWire.dll, against the tests'
// DV device filter registered under the video input devices: the graph it builds and the
// media type it connects with, the states, the samples the device receives and their times,
// the failures (no device, a refused connection, a device that goes away), and every call of
// the device's made to fail in turn with nothing left alive afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "firewire/directshow/sample_times.h"
#include "firewire/dv/dv25.h"
#include "firewire/library/device_status.h"
#include "interface/device_library.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/dv_device_client.h"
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

    DvDeviceClient filter;
    int liveAtStart_ = 0;
};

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
    const std::string ini = DirectShowIni();
    DirectDevice device("", &ini);
    TerminatedAtEnd terminated(device);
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
    const std::string ini = DirectShowIni();
    DirectDevice device("", &ini);
    TerminatedAtEnd terminated(device);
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
    dv_device::Setup setup;
    setup.pal = pal;
    filter.Setup(setup);
    const std::string ini = DirectShowIni();
    DirectDevice device("", &ini);
    TerminatedAtEnd terminated(device);
    ASSERT_TRUE(device.loaded());
    uint8_t isNtsc = 1;
    ASSERT_EQ(device.Initialize(&isNtsc), fwsim::kOk);
    ASSERT_EQ(device.ChangeState(kRunning), fwsim::kOk);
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
    const std::string ini = DirectShowIni(c.directShow);
    DirectDevice device("", &ini);
    TerminatedAtEnd terminated(device);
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
    const std::string ini = DirectShowIni("device = test dv camera and vcr\n");
    DirectDevice device("", &ini);
    TerminatedAtEnd terminated(device);
    ASSERT_TRUE(device.loaded());
    uint8_t isNtsc = 1;
    EXPECT_EQ(device.Initialize(&isNtsc), fwsim::kOk);
    EXPECT_EQ(device.Terminate(), fwsim::kOk);
}

TEST_F(DirectShowDevice, ADeviceThatGoesAwayWhileRunningIsReported) {
    const std::string ini = DirectShowIni();
    DirectDevice device("", &ini);
    TerminatedAtEnd terminated(device);
    ASSERT_TRUE(device.loaded());
    uint8_t isNtsc = 1;
    ASSERT_EQ(device.Initialize(&isNtsc), fwsim::kOk);
    ASSERT_EQ(device.ChangeState(kRunning), fwsim::kOk);
    const std::vector<uint8_t> frame = test_support::TestFrame(device_api::kNtscLines);
    ASSERT_EQ(device.ShowImage(frame.data()), fwsim::kOk);
    filter.GoAway();
    Sleep(200);
    EXPECT_EQ(device.ShowImage(frame.data()), fwsim::kDeviceNotConnected);
    EXPECT_TRUE(test_support::DeviceLogMentions(device.folder(), "the device went away"));
    EXPECT_EQ(device.Terminate(), fwsim::kOk);
    filter.Setup(dv_device::Setup{});
    EXPECT_EQ(device.Initialize(&isNtsc), fwsim::kOk) << "the device came back";
    EXPECT_EQ(device.Terminate(), fwsim::kOk);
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
    const std::string ini = DirectShowIni(std::string("renderer = ") + c.renderer + "\n");
    DirectDevice device("", &ini);
    TerminatedAtEnd terminated(device);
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

}  // namespace
