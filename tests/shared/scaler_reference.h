// The host's scaled read computed plainly, the oracle of the scaler's tests and benchmarks:
// the weights of every sample recomputed from AxisContributions, the sums in double.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/document/scale_axis.h"
#include "host/document/scaler.h"

namespace scaler_reference {

// Builds each output byte on its own: the weights of its source rows and columns are fetched, the
// weighted samples are summed over that block, and the sum is brought to 0..255 and stored through
// the target's strides. The request is checked before any sample is read, and a refused request or
// an empty rectangle stores nothing.
inline stand_in::ScaleStatus ScalePlanePlainly(const stand_in::SourcePlane& source,
                                               const stand_in::ScaleRequest& request,
                                               const stand_in::TargetPlane& target,
                                               PixelRect* written = nullptr) {
    using namespace stand_in;
    // Cleared before the checks, so an early return leaves no stale rectangle with the caller.
    if (written) *written = PixelRect{};
    const ScaleStatus status = CheckRequest(source, request);
    const PixelRect fill = WrittenRect(request);
    if (status != ScaleStatus::kDone || IsEmptyRect(fill)) return status;

    const PixelRect& s = request.source;
    const PixelRect& d = request.destination;
    const AxisMapping columns{s.left, s.right, d.left, d.right, source.width};
    const AxisMapping rows{s.top, s.bottom, d.top, d.bottom, source.height};
    // Every depth other than 8 is measured against 65535.
    const double maxValue = source.bitsPerSample == 8 ? 255.0 : 65535.0;
    std::vector<double> rowWeights;
    std::vector<double> columnWeights;
    for (int64_t y = fill.top; y < fill.bottom; ++y) {
        for (int64_t x = fill.left; x < fill.right; ++x) {
            int32_t firstRow = 0;
            int32_t firstColumn = 0;
            AxisContributions(rows, request.resampling, y, &firstRow, rowWeights);
            AxisContributions(columns, request.resampling, x, &firstColumn, columnWeights);
            double sum = 0.0;
            for (size_t i = 0; i < rowWeights.size(); ++i) {
                const uint16_t* line =
                    source.samples + (size_t(firstRow) + i) * size_t(source.width) + firstColumn;
                // A sample above the maximum counts as the maximum: at 8 bits, 300 enters the sum
                // as 255.
                for (size_t j = 0; j < columnWeights.size(); ++j)
                    sum += rowWeights[i] * columnWeights[j] * std::min(double(line[j]), maxValue);
            }
            // Adding 0.5 before floor rounds to nearest: a 16-bit sum of 32768 gives 127.502,
            // stored as 128.
            const double value = std::floor(sum * 255.0 / maxValue + 0.5);
            // The target's origin stands for the top left of request.write, so offsets are taken
            // from there and not from fill.
            uint8_t* out =
                target.origin + ptrdiff_t((y - request.write.top) * target.rowStride +
                                          (x - request.write.left) * target.columnStride);
            *out = uint8_t(std::min(std::max(value, 0.0), 255.0));
        }
    }
    if (written) *written = fill;
    return ScaleStatus::kDone;
}

}  // namespace scaler_reference
