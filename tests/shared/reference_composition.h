// The frame composition written the plain way, byte by byte: the oracle of the composition's
// tests in both builds, its fuzz target and its benchmark. Gray everywhere, then the picture
// centred (from line or column 0 when it is as large as the frame or larger), its last row on
// the first stored line, blue, green, red, cut to the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "interface/device_library.h"
#include "module/render/frame_composition.h"

namespace reference_composition {

// The mid-gray the tests expect around the picture, written here apart from the module's own
// constant so that the tests pin its value.
constexpr uint8_t kGray = 128;

// Oracles are left out of a fuzz target's coverage tracing: their loops would cost more than
// the code under test and guide the fuzzer nowhere.
#if defined(__clang__)
#define ORACLE_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define ORACLE_UNTRACED
#endif

// Fills the frame of `lines` lines from the four planes of a width x height picture (the
// fourth, transparency, is read only when it is applied).
ORACLE_UNTRACED inline void ComposePlainly(const uint8_t* planes, int width, int height, int lines,
                                           bool transparency, uint8_t* frame) {
    constexpr int kWidth = device_api::kFrameWidth;
    constexpr size_t kLineBytes = device_api::kFrameLineBytes;
    std::memset(frame, frame_math::kFrameGray, size_t(lines) * kLineBytes);
    if (width <= 0 || height <= 0) return;
    const size_t n = size_t(width) * size_t(height);
    const int left = width < kWidth ? (kWidth - width) / 2 : 0;
    const int right = width < kWidth ? left + width : kWidth;
    const int top = height < lines ? (lines - height) / 2 : 0;
    const int bottom = height < lines ? top + height : lines;
    for (int j = 0; j < height && top + j < bottom; ++j) {
        const size_t row = size_t(height - 1 - j) * size_t(width);
        for (int x = 0; x < width && left + x < right; ++x) {
            uint8_t* out = frame + size_t(top + j) * kLineBytes + size_t(left + x) * 3;
            const size_t i = row + size_t(x);
            for (int b = 0; b < 3; ++b) {
                const int colour = planes[size_t(2 - b) * n + i];
                out[b] = uint8_t(transparency ? colour * planes[3 * n + i] / 255 : colour);
            }
        }
    }
}

ORACLE_UNTRACED inline std::vector<uint8_t> PlainFrame(const uint8_t* planes, int width, int height,
                                                       int lines, bool transparency) {
    std::vector<uint8_t> frame(size_t(lines) * device_api::kFrameLineBytes);
    ComposePlainly(planes, width, height, lines, transparency, frame.data());
    return frame;
}

}  // namespace reference_composition
