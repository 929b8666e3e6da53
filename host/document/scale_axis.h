// How one destination sample draws on the source along one axis. The scaler and the tests'
// plain reference both take their weights from here, so they differ only in arithmetic.
#pragma once

#include <cstdint>
#include <vector>

namespace stand_in {

enum class Resampling {
    kSmooth,   // area averaging when reducing, bilinear when enlarging, a copy at equal sizes
    kNearest,  // one source sample per destination sample: colour-table indices must not mix
};

// The source interval [sourceBegin, sourceEnd) is stretched over the destination interval
// [destBegin, destEnd); the document has `extent` samples along the axis. Coordinates are
// 64-bit so that no difference of two 32-bit coordinates overflows.
struct AxisMapping {
    int64_t sourceBegin;
    int64_t sourceEnd;
    int64_t destBegin;
    int64_t destEnd;
    int32_t extent;
};

// The weights of destination index `dest` for consecutive source indices from `*first`,
// summing to 1. An index outside the source interval is clamped into it, and then into the
// document, so nothing outside the document is ever read.
// Preconditions: sourceEnd > sourceBegin, destEnd > destBegin, extent > 0.
void AxisContributions(const AxisMapping& axis, Resampling resampling, int64_t dest, int32_t* first,
                       std::vector<double>& weights);

}  // namespace stand_in
