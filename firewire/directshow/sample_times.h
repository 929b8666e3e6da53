// Sample times of the repeated DV frame, in DirectShow's units of 100 ns: frame k of a run
// starts at k frame periods of stream time, worked out in whole numbers so that NTSC's
// 1001/30000 s never drifts. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "firewire/dv/dv25.h"
#include "firewire/settings/device_settings.h"

namespace fwsim {

constexpr int64_t kTimeUnitsPerSecond = 10000000;

constexpr dv25::System DvSystemOf(VideoStandard standard) {
    return standard == VideoStandard::kPal ? dv25::System::k625_50 : dv25::System::k525_60;
}

constexpr size_t DvFrameBytes(VideoStandard standard) {
    return dv25::FrameBytes(DvSystemOf(standard));
}

// Stream time at which frame `index` starts.
constexpr int64_t FrameStart(VideoStandard standard, int64_t index) {
    const dv25::FrameRate rate = dv25::FramesPerSecond(DvSystemOf(standard));
    return index * kTimeUnitsPerSecond * rate.denominator / rate.numerator;
}

// The nearest whole period (333667 for NTSC, 400000 for PAL).
constexpr int64_t FramePeriod(VideoStandard standard) { return (FrameStart(standard, 3) + 1) / 3; }

// The first frame that starts at or after `streamTime`.
constexpr int64_t FirstFrameFrom(VideoStandard standard, int64_t streamTime) {
    if (streamTime <= 0) return 0;
    const dv25::FrameRate rate = dv25::FramesPerSecond(DvSystemOf(standard));
    const int64_t scaled = streamTime * rate.numerator;
    const int64_t unit = kTimeUnitsPerSecond * rate.denominator;
    int64_t index = scaled / unit;
    while (FrameStart(standard, index) < streamTime) ++index;
    return index;
}

}  // namespace fwsim
