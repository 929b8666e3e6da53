// Frame geometry: the worked numbers, the two-decimal rounding and the edge cases, bit for
// bit. The same tables run in the 32-bit build (tests/win32/test_rendering.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "tests/shared/case_name.h"
#include "tests/shared/frame_geometry_cases.h"
#include "tests/shared/frame_geometry_checks.h"
#include "tests/shared/pixel_rect_checks.h"

namespace {

using frame_math::ComputeGeometry;
using frame_math::FrameGeometry;
using frame_math::GeometryInputs;
using frame_math::RoundRatio;
using geometry_cases::GeometryCase;
using geometry_cases::RoundingCase;
using rect_checks::SameRect;

// The fixture holds no state. The inputs, the expected rectangles and the comparison come from the
// shared headers, so a new worked example belongs in the shared table and not here.
class WorkedGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(WorkedGeometry, GivesBothRectangles) { geometry_cases::ExpectBothRectangles(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, WorkedGeometry, ::testing::ValuesIn(geometry_cases::WorkedCases()),
                         test_cases::CaseName());

class Rounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(Rounding, IsExactToTheBit) { geometry_cases::ExpectRoundedToTheBit(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, Rounding, ::testing::ValuesIn(geometry_cases::RoundingCases()),
                         test_cases::CaseName());

// 2147483648.0 is 2^31, the first value above the largest signed 32-bit integer, so it pins the
// upper edge of the domain. The other values stand for a negative, an infinity and a NaN.
TEST(RoundRatioOutsideItsDomain, LeavesTheValue) {
    const double values[] = {-1.5, std::numeric_limits<double>::infinity(), 2147483648.0,
                             std::numeric_limits<double>::quiet_NaN()};
    for (double v : values) {
        // RoundRatio changes its argument in place, so it gets a copy and v stays as the value to
        // compare with.
        double x = v;
        RoundRatio(x);
        // The bytes are compared because a NaN is unequal to itself under ==, which would fail the
        // last case even with the value untouched.
        EXPECT_EQ(std::memcmp(&x, &v, sizeof x), 0) << v;
    }
}

// Settings that must map alike, over documents smaller, equal to and larger than the frame.
class SameMapping : public ::testing::TestWithParam<geometry_cases::EquivalentSettings> {};

TEST_P(SameMapping, GivesTheSameRectangles) {
    for (const auto& size : geometry_cases::DocumentSizes()) {
        // The pair's settings are copied because the parameter is const and both copies take the
        // same document size on each turn. What still differs between a and b is the settings
        // under test.
        GeometryInputs a = GetParam().first;
        GeometryInputs b = GetParam().second;
        a.columns = b.columns = size.first;
        a.rows = b.rows = size.second;
        const FrameGeometry ga = ComputeGeometry(a);
        const FrameGeometry gb = ComputeGeometry(b);
        EXPECT_TRUE(SameRect(ga.source, gb.source) && SameRect(ga.destination, gb.destination))
            << size.first << " x " << size.second;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SameMapping,
                         ::testing::ValuesIn(geometry_cases::EquivalentSettingsCases()),
                         test_cases::CaseName());

}  // namespace
