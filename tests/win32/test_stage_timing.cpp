// The host's records of a command's steps and calls: what each time covers (not how fast
// anything is), and the host buffers one Start asks for: the planar buffer and the frame, plus
// the index buffer of an indexed document, and never more at once than the planar buffer and
// the frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win32/step_runner.h"

namespace {

using reliability::kSendToDevice;
using reliability::kVideoPreview;
using test_support::TestBench;

struct BufferCase {
    const char* name;
    stand_in::Document (*make)();
    bool ntsc;
};

// The lambdas capture nothing, so they convert to plain function pointers and each document is
// made inside its own test, not during static initialisation.
const BufferCase kBufferCases[] = {
    {"RgbNtsc", [] { return reliability::PlainRgb(720, 480); }, true},
    {"RgbWithTransparencyPal", [] { return reliability::RgbWithTransparency(1920, 1080); }, false},
    {"Gray16Ntsc", [] { return reliability::Gray(400, 300, 16); }, true},
    {"IndexedPal", [] { return reliability::Indexed(640, 480); }, false},
    {"SmallRgb48Ntsc", [] { return reliability::PlainRgb(33, 17, 16); }, true},
};

// Keeps the order in which the buffers were asked for. The detail of an allocation has to start
// with its size in digits, or std::stoll throws.
std::vector<int64_t> AllocatedSizes(const stand_in::Host& host) {
    std::vector<int64_t> sizes;
    for (const stand_in::CallRecord& call : host.calls())
        if (call.operation == "buffer.allocate") sizes.push_back(std::stoll(call.detail));
    return sizes;
}

class StartBuffers : public ::testing::TestWithParam<BufferCase> {};

TEST_P(StartBuffers, AreThePlanarBufferAndTheFrameAndPeakAtTheirSum) {
    const BufferCase& c = GetParam();
    TestBench rig(reliability::RigOptions(reliability::kProbeDevice, c.ntsc));
    const stand_in::Document document = c.make();
    rig.host.ClearCalls();
    const stand_in::CommandOutcome outcome =
        rig.host.RunCommand(*rig.module, kSendToDevice, document);
    ASSERT_EQ(outcome.result, 0);
    // Guards the front() below, which is undefined on an empty list.
    ASSERT_FALSE(outcome.channelReads.empty());
    const PixelRect& destination = outcome.channelReads.front().destination;
    // One side is widened before the multiplication, so the product is formed in 64 bits.
    const int64_t pixels =
        int64_t(destination.right - destination.left) * (destination.bottom - destination.top);
    // The factor is 4 for each kind of document in the table: a 720 by 480 destination gives
    // 345600 pixels and 1382400 bytes.
    const int64_t planar = pixels * 4;
    const int64_t frame = int64_t(c.ntsc ? device_api::kNtscLines : device_api::kPalLines) *
                          device_api::kFrameLineBytes;
    std::vector<int64_t> expected = {planar};
    // One byte per pixel, placed between the other two because the vectors are compared in order.
    if (document.mode == host_api::kModeIndexed) expected.push_back(pixels);
    expected.push_back(frame);
    EXPECT_EQ(AllocatedSizes(rig.host), expected);
    // With P pixels and a frame of F bytes the peak is 4P + F for an indexed document too, so its
    // P index bytes must be released before the frame is allocated.
    EXPECT_EQ(outcome.after.peakBufferBytes, planar + frame);
}

INSTANTIATE_TEST_SUITE_P(Documents, StartBuffers, ::testing::ValuesIn(kBufferCases),
                         test_support::CaseName());

// Every part is measured inside the whole it belongs to: the host's reads and buffer work in
// Start inside the host's time in Start, which with the dialog and the device lies inside Start.
void ExpectPartsInsideStart(const stand_in::Host& host) {
    const stand_in::StepRecord start = stand_in::StepTotal(host.steps(), host_api::kSelectorStart);
    EXPECT_GT(stand_in::StepTotal(host.steps(), host_api::kSelectorPrepare).seconds, 0);
    EXPECT_GT(start.seconds, 0);
    EXPECT_GT(stand_in::StepTotal(host.steps(), host_api::kSelectorFinish).seconds, 0);
    const double reads = stand_in::CallSeconds(host.calls(), host_api::kSelectorStart, "channel.");
    const double buffers = stand_in::CallSeconds(host.calls(), host_api::kSelectorStart, "buffer.");
    EXPECT_GT(reads, 0);
    EXPECT_GT(buffers, 0);
    // The two prefixes match different calls, so no call is counted twice in the sum.
    EXPECT_LE(reads + buffers, start.hostSeconds);
    EXPECT_GE(start.ModuleSeconds(), 0);
    double modal = 0;
    for (const stand_in::StepRecord& step : host.steps()) modal += step.modalSeconds;
    EXPECT_LE(start.modalSeconds, modal);
}

TEST(StepRecords, WithoutADeviceClockLeaveTheDeviceInsideTheModulesWork) {
    TestBench rig(reliability::RigOptions());
    const stand_in::CommandOutcome outcome =
        rig.host.RunCommand(*rig.module, kSendToDevice, reliability::PlainRgb(320, 240));
    ASSERT_EQ(outcome.result, 0);
    ExpectPartsInsideStart(rig.host);
    for (const stand_in::StepRecord& step : rig.host.steps()) {
        // Exactly zero, not merely small: without a clock no device time may be recorded at all.
        EXPECT_EQ(step.deviceSeconds, 0);
        EXPECT_EQ(step.modalSeconds, 0);  // "Send Video Preview to Device" shows nothing
    }
}

TEST(StepRecords, TakeTheDeviceFromItsClockAndTheDialogApart) {
    TestBench rig(reliability::RigOptions());
    // The lambda holds a reference to the bench, so the bench must outlive each use of the clock.
    rig.host.SetDeviceClock([&rig] { return rig.probe->Times().allSeconds; });
    // The probe's times run on from the bench's creation, so only the difference belongs to this
    // command.
    const double showImageBefore = rig.probe->Times().showImageSeconds;
    const stand_in::CommandOutcome outcome =
        rig.host.RunCommand(*rig.module, kVideoPreview, reliability::PlainRgb(320, 240));
    ASSERT_EQ(outcome.result, 0);
    ASSERT_EQ(rig.answerer.dialogsConfirmed(), 1);
    ExpectPartsInsideStart(rig.host);
    const stand_in::StepRecord start =
        stand_in::StepTotal(rig.host.steps(), host_api::kSelectorStart);
    // The frame is shown in Start alone.
    const double showImage = rig.probe->Times().showImageSeconds - showImageBefore;
    EXPECT_GT(showImage, 0);
    EXPECT_LE(showImage, start.deviceSeconds);
    EXPECT_GT(start.modalSeconds, 0);
    // Strictly less, because Start also reads channels and handles buffers outside the dialog.
    EXPECT_LT(start.modalSeconds, start.seconds);
}

TEST(StepRecords, StartAgainWithEveryCommand) {
    TestBench rig(reliability::RigOptions());
    // The large document has to come first: a peak carried over from it would make the second peak
    // just as high and fail the comparison below, while the reverse order would hide it.
    const stand_in::CommandOutcome large =
        rig.host.RunCommand(*rig.module, kSendToDevice, reliability::PlainRgb(1920, 1080));
    const stand_in::CommandOutcome small =
        rig.host.RunCommand(*rig.module, kSendToDevice, reliability::PlainRgb(64, 48));
    EXPECT_LT(small.after.peakBufferBytes, large.after.peakBufferBytes);
    // The step list, unlike the peak, grows across commands, with one record per selector sent,
    // until ClearCalls empties it.
    EXPECT_EQ(rig.host.steps().size(), large.selectors.size() + small.selectors.size());
    rig.host.ClearCalls();
    EXPECT_TRUE(rig.host.steps().empty());
    EXPECT_TRUE(rig.host.calls().empty());
}

// Each call is counted in the step it was made in, and only there.
TEST(StepRecords, CallsCarryTheirStep) {
    TestBench rig(reliability::RigOptions());
    // Drops whatever setting up the bench recorded, so that both sums cover this command alone.
    rig.host.ClearCalls();
    const stand_in::CommandOutcome outcome =
        rig.host.RunCommand(*rig.module, kSendToDevice, reliability::PlainRgb(320, 240));
    ASSERT_EQ(outcome.result, 0);
    double inSteps = 0;
    for (const stand_in::StepRecord& step : rig.host.steps()) inSteps += step.hostSeconds;
    double inCalls = 0;
    for (const stand_in::CallRecord& call : rig.host.calls()) {
        EXPECT_NE(call.step, -1) << call.operation;
        EXPECT_GE(call.seconds, 0) << call.operation;
        inCalls += call.seconds;
        if (call.operation == "channel.readPixels") {
            EXPECT_EQ(call.step, host_api::kSelectorStart);
        }
    }
    // The same times are added in different groupings, so the sums may differ by rounding; a
    // nanosecond is allowed.
    EXPECT_NEAR(inSteps, inCalls, 1e-9);
}

}  // namespace
