// The host's stage times of a command: what each figure covers (not how fast anything is),
// and the host buffers one Start asks for: the planar buffer and the frame, plus the index
// buffer of an indexed document, and never more at once than the planar buffer and the frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win32/reliability_bench.h"

namespace {

using reliability::kSendToDevice;
using reliability::kVideoPreview;
using reliability::Rig;

struct BufferCase {
    const char* name;
    stand_in::Document (*make)();
    bool ntsc;
};

const BufferCase kBufferCases[] = {
    {"RgbNtsc", [] { return reliability::PlainRgb(720, 480); }, true},
    {"RgbWithTransparencyPal", [] { return reliability::RgbWithTransparency(1920, 1080); }, false},
    {"Gray16Ntsc", [] { return reliability::Gray(400, 300, 16); }, true},
    {"IndexedPal", [] { return reliability::Indexed(640, 480); }, false},
    {"SmallRgb48Ntsc", [] { return reliability::PlainRgb(33, 17, 16); }, true},
};

std::vector<int64_t> AllocatedSizes(const stand_in::Host& host) {
    std::vector<int64_t> sizes;
    for (const stand_in::CallRecord& call : host.calls())
        if (call.operation == "buffer.allocate") sizes.push_back(std::stoll(call.detail));
    return sizes;
}

class StartBuffers : public ::testing::TestWithParam<BufferCase> {};

TEST_P(StartBuffers, AreThePlanarBufferAndTheFrameAndPeakAtTheirSum) {
    const BufferCase& c = GetParam();
    Rig rig(reliability::kProbeDevice, c.ntsc);
    const stand_in::Document document = c.make();
    rig.host.ClearCalls();
    const stand_in::CommandOutcome outcome =
        rig.host.RunCommand(*rig.module, kSendToDevice, document);
    ASSERT_EQ(outcome.result, 0);
    ASSERT_FALSE(outcome.channelReads.empty());
    const PixelRect& destination = outcome.channelReads.front().destination;
    const int64_t pixels =
        int64_t(destination.right - destination.left) * (destination.bottom - destination.top);
    const int64_t planar = pixels * 4;
    const int64_t frame = int64_t(c.ntsc ? device_api::kNtscLines : device_api::kPalLines) *
                          device_api::kFrameLineBytes;
    std::vector<int64_t> expected = {planar};
    if (document.mode == host_api::kModeIndexed) expected.push_back(pixels);
    expected.push_back(frame);
    EXPECT_EQ(AllocatedSizes(rig.host), expected);
    EXPECT_EQ(rig.host.stageTimes().peakBufferBytes, planar + frame);
}

std::string BufferCaseName(const ::testing::TestParamInfo<BufferCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Documents, StartBuffers, ::testing::ValuesIn(kBufferCases),
                         BufferCaseName);

// Every part is measured inside the whole it belongs to.
void ExpectPartsInsideStart(const stand_in::StageTimes& t) {
    EXPECT_GT(t.prepareSeconds, 0);
    EXPECT_GT(t.startSeconds, 0);
    EXPECT_GT(t.finishSeconds, 0);
    EXPECT_GT(t.hostReadSeconds, 0);
    EXPECT_GT(t.hostBufferSeconds, 0);
    EXPECT_GE(t.ModuleStartSeconds(), 0);
    EXPECT_LE(t.startDialogSeconds, t.dialogSeconds);
}

TEST(StageTimes, WithoutADeviceClockLeaveTheDeviceInsideTheModulesWork) {
    Rig rig;
    const stand_in::CommandOutcome outcome =
        rig.host.RunCommand(*rig.module, kSendToDevice, reliability::PlainRgb(320, 240));
    ASSERT_EQ(outcome.result, 0);
    const stand_in::StageTimes t = rig.host.stageTimes();
    ExpectPartsInsideStart(t);
    EXPECT_FALSE(t.deviceTimed);
    EXPECT_EQ(t.deviceSeconds, 0);
    EXPECT_EQ(t.dialogSeconds, 0);  // "Send Video Preview to Device" shows nothing
}

TEST(StageTimes, TakeTheDeviceFromItsClockAndTheDialogApart) {
    Rig rig;
    rig.host.SetDeviceClock([&rig] {
        const probe_device::Times t = rig.probe->Times();
        return stand_in::DeviceTime{t.allSeconds, t.showImageSeconds};
    });
    const stand_in::CommandOutcome outcome =
        rig.host.RunCommand(*rig.module, kVideoPreview, reliability::PlainRgb(320, 240));
    ASSERT_EQ(outcome.result, 0);
    ASSERT_EQ(rig.answerer.dialogsConfirmed(), 1);
    const stand_in::StageTimes t = rig.host.stageTimes();
    ExpectPartsInsideStart(t);
    EXPECT_TRUE(t.deviceTimed);
    EXPECT_GT(t.showImageSeconds, 0);
    EXPECT_LE(t.showImageSeconds, t.deviceSeconds);
    EXPECT_GT(t.startDialogSeconds, 0);
    EXPECT_LT(t.startDialogSeconds, t.startSeconds);
}

TEST(StageTimes, StartAgainWithEveryCommand) {
    Rig rig;
    rig.host.RunCommand(*rig.module, kSendToDevice, reliability::PlainRgb(1920, 1080));
    const int64_t largePeak = rig.host.stageTimes().peakBufferBytes;
    rig.host.RunCommand(*rig.module, kSendToDevice, reliability::PlainRgb(64, 48));
    const int64_t smallPeak = rig.host.stageTimes().peakBufferBytes;
    EXPECT_LT(smallPeak, largePeak);
    rig.host.ResetStageTimes();
    EXPECT_EQ(rig.host.stageTimes().peakBufferBytes, 0);
    EXPECT_EQ(rig.host.stageTimes().startSeconds, 0);
}

}  // namespace
