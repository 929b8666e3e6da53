// The checks of the shared frame geometry cases, run alike by the native tests and the 32-bit
// tests under Wine, so that both builds are held to the same rectangles and the same doubles.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ios>

#include "tests/shared/frame_geometry_cases.h"
#include "tests/shared/pixel_rect_checks.h"

namespace geometry_cases {

inline void ExpectBothRectangles(const GeometryCase& c) {
    const frame_math::FrameGeometry g = frame_math::ComputeGeometry(c.inputs);
    EXPECT_TRUE(rect_checks::SameRect(g.source, c.source)) << rect_checks::Describe(g.source);
    EXPECT_TRUE(rect_checks::SameRect(g.destination, c.destination))
        << rect_checks::Describe(g.destination);
}

// Compared as bytes, since the two builds must agree to the last bit.
inline void ExpectRoundedToTheBit(const RoundingCase& c) {
    double x = c.input;
    frame_math::RoundRatio(x);
    EXPECT_EQ(std::memcmp(&x, &c.expected, sizeof x), 0)
        << std::hexfloat << x << " expected " << c.expected;
}

}  // namespace geometry_cases
