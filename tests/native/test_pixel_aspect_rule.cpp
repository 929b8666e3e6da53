// The rule behind the preview dialog's pixel-aspect warning: the expected ratio of each device
// setting, the reading of any value a record can hold, and the tolerance at its edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "module/ui/pixel_aspect_rule.h"

namespace {

using pixel_aspect::ExpectedPixelAspect;
using pixel_aspect::FromFixedPoint;
using pixel_aspect::RatiosDiffer;

struct ExpectedCase {
    int32_t outputMode;
    int32_t aspectRatio;
    double expected;
};

TEST(ExpectedPixelAspect, TakesAnyNonZeroModeAsPalAndAnyNonZeroAspectAsWidescreen) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const ExpectedCase cases[] = {
        {0, 0, 0.8999},    {0, 1, 1.1999},       {1, 0, 1.0659},    {1, 1, 1.4199},
        {2, 0, 1.0659},    {-1, 7, 1.4199},      {0, 255, 1.1999},  {0, -1, 1.1999},
        {kMin, 0, 1.0659}, {kMax, kMax, 1.4199}, {0, kMin, 1.1999},
    };
    for (const ExpectedCase& c : cases)
        EXPECT_EQ(ExpectedPixelAspect(c.outputMode, c.aspectRatio), c.expected)
            << c.outputMode << ", " << c.aspectRatio;
}

struct DifferCase {
    double ratio;
    double expected;
    bool differ;
};

TEST(RatiosDiffer, OnlyBeyondTheTolerance) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const DifferCase cases[] = {
        {1.0, 0.8999, true},
        {1.0, 1.1999, true},
        {1.0, 1.0659, true},
        {1.0, 1.4199, true},
        {FromFixedPoint(58982), 0.8999, false},
        {FromFixedPoint(58982), 1.1999, true},
        {FromFixedPoint(69905), 1.0659, false},
        {0.85, 0.8999, false},
        {0.9499, 0.8999, false},
        {0.95, 0.8999, true},
        // 0.1 is exactly twice 0.05 in binary: a difference of exactly the tolerance suits.
        {0.1, 0.05, false},
        {0.0, 0.05, false},
        {nan, 0.8999, false},
        {0.8999, nan, false},
    };
    for (const DifferCase& c : cases)
        EXPECT_EQ(RatiosDiffer(c.ratio, c.expected), c.differ) << c.ratio << " vs " << c.expected;
}

TEST(FromFixedPoint, Scales16Point16) {
    EXPECT_EQ(FromFixedPoint(65536), 1.0);
    EXPECT_EQ(FromFixedPoint(58982), 58982.0 / 65536.0);
    EXPECT_EQ(FromFixedPoint(0), 0.0);
    EXPECT_EQ(FromFixedPoint(-65536), -1.0);
}

}  // namespace
