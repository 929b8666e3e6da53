// The platform-free parts of the DirectShow device: DVINFO's packs read from encoded frames,
// the standard a device's format names, and the sample times of the repeated frame.
#include <gtest/gtest.h>

#include <vector>

#include "firewire/directshow/dv_format.h"
#include "firewire/directshow/sample_times.h"
#include "firewire/dv/dv25.h"

namespace {

using fwsim::VideoStandard;

std::vector<uint8_t> EncodedGray(dv25::System system, dv25::AspectRatio aspect) {
    std::vector<uint8_t> picture(dv25::PictureBytes(system), 128);
    std::vector<uint8_t> frame(dv25::FrameBytes(system));
    EXPECT_TRUE(dv25::EncodeFrame(picture.data(), system, aspect, {frame.data(), frame.size()}));
    return frame;
}

struct PacksCase {
    const char* name;
    dv25::System system;
    dv25::AspectRatio aspect;
    VideoStandard standard;
    uint32_t videoControlDisplay;  // the display mode bits of the VAUX control pack's PC2
};

class DvInfoPacks : public ::testing::TestWithParam<PacksCase> {};

TEST_P(DvInfoPacks, AreReadFromTheFramesOwnPacks) {
    const PacksCase& c = GetParam();
    const std::vector<uint8_t> frame = EncodedGray(c.system, c.aspect);
    fwsim::DvInfoPacks packs;
    ASSERT_TRUE(fwsim::ReadDvInfoPacks(frame.data(), frame.size(), packs));
    EXPECT_EQ(fwsim::StandardOfVideoSource(packs.videoSource), c.standard);
    EXPECT_EQ((packs.videoControl >> 8) & 0x07u, c.videoControlDisplay);
    // The two halves carry the two audio channels: the channel number in PC2.
    EXPECT_EQ((packs.audioSource >> 8) & 0x0Fu, 0u);
    EXPECT_EQ((packs.audioSource1 >> 8) & 0x0Fu, 1u);
    EXPECT_EQ(packs.audioControl, packs.audioControl1);
    EXPECT_EQ(packs.audioSource & 0x3Fu, c.standard == VideoStandard::kPal ? 24u : 20u);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DvInfoPacks,
    ::testing::Values(PacksCase{"Ntsc4x3", dv25::System::k525_60, dv25::AspectRatio::k4x3,
                                VideoStandard::kNtsc, 0},
                      PacksCase{"Ntsc16x9", dv25::System::k525_60, dv25::AspectRatio::k16x9,
                                VideoStandard::kNtsc, 2},
                      PacksCase{"Pal4x3", dv25::System::k625_50, dv25::AspectRatio::k4x3,
                                VideoStandard::kPal, 0},
                      PacksCase{"Pal16x9", dv25::System::k625_50, dv25::AspectRatio::k16x9,
                                VideoStandard::kPal, 7}),
    [](const ::testing::TestParamInfo<PacksCase>& info) { return std::string(info.param.name); });

TEST(DvInfoPacksOf, AFrameOfAnotherSizeOrWithoutItsPacksIsRefused) {
    std::vector<uint8_t> frame = EncodedGray(dv25::System::k525_60, dv25::AspectRatio::k4x3);
    fwsim::DvInfoPacks packs;
    EXPECT_FALSE(fwsim::ReadDvInfoPacks(frame.data(), frame.size() - 1, packs));
    EXPECT_FALSE(fwsim::ReadDvInfoPacks(nullptr, frame.size(), packs));
    // Without the first sequence's VAUX blocks there is no video source pack.
    std::fill(frame.begin() + 3 * dv25::kDifBlockBytes, frame.begin() + 6 * dv25::kDifBlockBytes,
              0xFF);
    EXPECT_FALSE(fwsim::ReadDvInfoPacks(frame.data(), frame.size(), packs));
}

TEST(DeviceFormat, NamesItsStandardBySampleSizeAndLines) {
    EXPECT_EQ(fwsim::StandardOfSampleSize(120000), VideoStandard::kNtsc);
    EXPECT_EQ(fwsim::StandardOfSampleSize(144000), VideoStandard::kPal);
    EXPECT_FALSE(fwsim::StandardOfSampleSize(240000).has_value());
    EXPECT_EQ(fwsim::StandardOfLines(480), VideoStandard::kNtsc);
    EXPECT_EQ(fwsim::StandardOfLines(-576), VideoStandard::kPal);
    EXPECT_FALSE(fwsim::StandardOfLines(486).has_value());
    EXPECT_EQ(fwsim::StandardOfVideoSource(0xFFE0FFFFu), VideoStandard::kPal);
    EXPECT_EQ(fwsim::StandardOfVideoSource(0xFFC0FFFFu), VideoStandard::kNtsc);
}

struct TimesCase {
    const char* name;
    VideoStandard standard;
    int64_t period;
    int64_t framesPerWholeUnits;  // frames in a whole number of seconds ...
    int64_t wholeSeconds;         // ... and those seconds
};

class SampleTimes : public ::testing::TestWithParam<TimesCase> {};

TEST_P(SampleTimes, AreWholePeriodsThatNeverDrift) {
    const TimesCase& c = GetParam();
    EXPECT_EQ(fwsim::FramePeriod(c.standard), c.period);
    EXPECT_EQ(fwsim::FrameStart(c.standard, c.framesPerWholeUnits),
              c.wholeSeconds * fwsim::kTimeUnitsPerSecond);
    for (int64_t k = 0; k < 4000; ++k) {
        const int64_t start = fwsim::FrameStart(c.standard, k);
        const int64_t next = fwsim::FrameStart(c.standard, k + 1);
        ASSERT_LE(std::llabs(next - start - c.period), 1) << k;
        ASSERT_EQ(fwsim::FirstFrameFrom(c.standard, start), k) << k;
        ASSERT_EQ(fwsim::FirstFrameFrom(c.standard, start + 1), k + 1) << k;
        ASSERT_EQ(fwsim::FirstFrameFrom(c.standard, next - 1), k + 1) << k;
    }
    EXPECT_EQ(fwsim::FirstFrameFrom(c.standard, -5), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Standards, SampleTimes,
    ::testing::Values(TimesCase{"Ntsc", VideoStandard::kNtsc, 333667, 30000, 1001},
                      TimesCase{"Pal", VideoStandard::kPal, 400000, 25, 1}),
    [](const ::testing::TestParamInfo<TimesCase>& info) { return std::string(info.param.name); });

}  // namespace
