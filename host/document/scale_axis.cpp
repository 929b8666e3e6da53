#include "host/document/scale_axis.h"

#include <algorithm>
#include <cmath>

namespace stand_in {

namespace {

// The readable source indices, lo to hi. An index is clamped while it is still a whole double,
// so that only a 32-bit index is converted: one instruction on the 32-bit build, where the
// conversion of a 64-bit one is a library call.
struct ClampRange {
    int32_t lo;
    int32_t hi;
    int32_t operator()(double index) const {
        return int32_t(std::min(std::max(index, double(lo)), double(hi)));
    }
};

ClampRange ReadableRange(const AxisMapping& axis) {
    const int64_t last = int64_t(axis.extent) - 1;
    return {int32_t(std::min(std::max(axis.sourceBegin, int64_t(0)), last)),
            int32_t(std::min(std::max(axis.sourceEnd - 1, int64_t(0)), last))};
}

void NearestContribution(const AxisMapping& axis, const ClampRange& clamp, int64_t step,
                         int32_t* first, std::vector<double>& weights) {
    // The source sample under the destination sample's centre: floor((2j + 1) * s / (2 * d)),
    // exact in double for any span a document can have.
    const double sourceSpan = double(axis.sourceEnd - axis.sourceBegin);
    const double destSpan = double(axis.destEnd - axis.destBegin);
    const double offset = std::floor(double(2 * step + 1) * sourceSpan / (2.0 * destSpan));
    *first = clamp(double(axis.sourceBegin) + offset);
    weights.assign(1, 1.0);
}

// Area averaging: the destination sample covers [a, b) of the source, and each source sample
// counts by how much of it lies under that interval. Coverage outside the readable range
// falls on its edge sample, which is what clamping each covered index would give.
void BoxContributions(const AxisMapping& axis, const ClampRange& clamp, int64_t step,
                      int32_t* first, std::vector<double>& weights) {
    const double sourceSpan = double(axis.sourceEnd - axis.sourceBegin);
    const double destSpan = double(axis.destEnd - axis.destBegin);
    const double a = double(axis.sourceBegin) + double(step) * sourceSpan / destSpan;
    const double b = double(axis.sourceBegin) + double(step + 1) * sourceSpan / destSpan;
    const int32_t begin = clamp(std::floor(a));
    const int32_t end = clamp(std::ceil(b) - 1.0);
    weights.assign(size_t(end - begin + 1), 0.0);
    const double lo = double(clamp.lo);
    const double pastHi = double(clamp.hi) + 1.0;
    weights.front() += std::max(0.0, std::min(b, lo) - a);
    weights.back() += std::max(0.0, b - std::max(a, pastHi));
    for (int32_t k = begin; k <= end; ++k) {
        const double overlap = std::min(b, double(k) + 1.0) - std::max(a, double(k));
        if (overlap > 0.0) weights[size_t(k - begin)] += overlap;
    }
    double total = 0.0;
    for (double w : weights) total += w;
    for (double& w : weights) w /= total;
    *first = begin;
}

// Bilinear: the two source samples around the destination sample's centre.
void LinearContributions(const AxisMapping& axis, const ClampRange& clamp, int64_t step,
                         int32_t* first, std::vector<double>& weights) {
    const double sourceSpan = double(axis.sourceEnd - axis.sourceBegin);
    const double destSpan = double(axis.destEnd - axis.destBegin);
    const double u = double(axis.sourceBegin) + (double(step) + 0.5) * sourceSpan / destSpan - 0.5;
    const double below = std::floor(u);
    const double fraction = u - below;
    const int32_t k0 = clamp(below);
    const int32_t k1 = clamp(below + 1.0);
    *first = k0;
    if (k0 == k1 || fraction == 0.0) {
        weights.assign(1, 1.0);
    } else {
        weights.assign({1.0 - fraction, fraction});
    }
}

}  // namespace

void AxisContributions(const AxisMapping& axis, Resampling resampling, int64_t dest, int32_t* first,
                       std::vector<double>& weights) {
    const ClampRange clamp = ReadableRange(axis);
    const int64_t step = dest - axis.destBegin;
    if (resampling == Resampling::kNearest) {
        NearestContribution(axis, clamp, step, first, weights);
    } else if (axis.sourceEnd - axis.sourceBegin >= axis.destEnd - axis.destBegin) {
        BoxContributions(axis, clamp, step, first, weights);
    } else {
        LinearContributions(axis, clamp, step, first, weights);
    }
}

}  // namespace stand_in
