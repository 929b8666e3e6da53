// The monitor's guides: the safe areas, and which colours leave the legal composite range.
#include <gtest/gtest.h>

#include <vector>

#include "firewire/outputs/monitor_guides.h"
#include "interface/device_library.h"

namespace {

using monitor_guides::GuideRect;

TEST(MonitorGuides, SafeAreasAreTheCentralNinetyAndEightyPercent) {
    struct Case {
        GuideRect picture;
        int percent;
        GuideRect area;
    };
    const Case cases[] = {
        {{0, 0, 640, 480}, monitor_guides::kActionSafePercent, {32, 24, 608, 456}},
        {{0, 0, 640, 480}, monitor_guides::kTitleSafePercent, {64, 48, 576, 432}},
        {{10, 20, 864, 500},
         monitor_guides::kActionSafePercent,
         {53, 44, 821, 476}},                                                         // 42.7 px: 43
        {{10, 20, 864, 500}, monitor_guides::kTitleSafePercent, {95, 68, 779, 452}},  // 85.4 px: 85
        {{0, 0, 3, 3}, monitor_guides::kTitleSafePercent, {0, 0, 3, 3}},
        {{5, 5, 5, 5}, monitor_guides::kActionSafePercent, {5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        const GuideRect got = monitor_guides::SafeArea(c.picture, c.percent);
        EXPECT_EQ(got.left, c.area.left) << c.percent;
        EXPECT_EQ(got.top, c.area.top) << c.percent;
        EXPECT_EQ(got.right, c.area.right) << c.percent;
        EXPECT_EQ(got.bottom, c.area.bottom) << c.percent;
    }
}

// 191 is 75% of 255, rounded down. Full magenta is the one 100% bar expected inside, so a rule
// that flagged each full-strength colour would fail here.
TEST(MonitorGuides, SaturatedPrimariesLeaveTheLegalRangeAndSeventyFivePercentBarsDoNot) {
    struct Case {
        const char* name;
        uint8_t r, g, b;
        bool outside;
    };
    const Case cases[] = {
        {"white", 255, 255, 255, false},      {"black", 0, 0, 0, false},
        {"mid gray", 128, 128, 128, false},   {"75% yellow", 191, 191, 0, false},
        {"75% cyan", 0, 191, 191, false},     {"75% green", 0, 191, 0, false},
        {"75% magenta", 191, 0, 191, false},  {"75% red", 191, 0, 0, false},
        {"75% blue", 0, 0, 191, false},       {"100% yellow", 255, 255, 0, true},
        {"100% cyan", 0, 255, 255, true},     {"100% green", 0, 255, 0, true},
        {"100% red", 255, 0, 0, true},        {"100% blue", 0, 0, 255, true},
        {"100% magenta", 255, 0, 255, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(monitor_guides::OutsideLegalRange(c.r, c.g, c.b), c.outside) << c.name;
    }
}

// Left half saturated yellow, right half gray: only the left half is striped, the stripes
// run diagonally from the top of the picture, and the gray is copied as it is.
TEST(MonitorGuides, MarksOnlyIllegalPixelsWithDiagonalStripes) {
    constexpr int kLines = device_api::kNtscLines;
    constexpr int kWidth = device_api::kFrameWidth;
    // The loops below index rows of kWidth * 3 bytes without padding, so kFrameLineBytes must not
    // be smaller than that.
    std::vector<uint8_t> picture(size_t(kLines) * device_api::kFrameLineBytes);
    for (int stored = 0; stored < kLines; ++stored) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &picture[(size_t(stored) * kWidth + x) * 3];
            const bool left = x < kWidth / 2;
            // Bytes are stored blue, green, red: 0, 255, 255 is full yellow.
            p[0] = left ? 0 : 100;
            p[1] = left ? 255 : 100;
            p[2] = left ? 255 : 100;
        }
    }
    // The fill is neither the yellow nor the gray, so a pixel that should be copied but is left
    // unwritten fails below.
    std::vector<uint8_t> marked(picture.size(), 0xEE);
    // The result counts each out-of-range pixel, striped or not: half the width on every line.
    EXPECT_EQ(monitor_guides::MarkOutOfRange(picture.data(), kLines, marked.data()),
              size_t(kWidth / 2) * kLines);
    for (int stored = 0; stored < kLines; ++stored) {
        // Rows are stored bottom-up but the stripes are laid out from the top: stored row 0 is
        // picture line kLines - 1.
        const int y = kLines - 1 - stored;
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = (size_t(stored) * kWidth + x) * 3;
            const bool stripe = x < kWidth / 2 && (x + y) / 4 % 2 == 0;
            const std::vector<uint8_t> got(marked.begin() + long(at),
                                           marked.begin() + long(at) + 3);
            const std::vector<uint8_t> want =
                stripe ? std::vector<uint8_t>{monitor_guides::kRangeMarkBlue,
                                              monitor_guides::kRangeMarkGreen,
                                              monitor_guides::kRangeMarkRed}
                       : std::vector<uint8_t>(picture.begin() + long(at),
                                              picture.begin() + long(at) + 3);
            ASSERT_EQ(got, want) << "x " << x << " line " << y;
        }
    }
}

}  // namespace
