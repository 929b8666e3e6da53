// The host's scaled reads without the host: crop a rectangle of one channel, scale it to the
// destination rectangle and write the part that lies inside the write rectangle as 8-bit
// samples. Platform-free, so it is tested and measured natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "host/document/scale_axis.h"
#include "interface/pixel_rect.h"

namespace stand_in {

// One channel of a document: width * height samples, top row first. 8-bit channels hold
// 0..255, 16-bit channels 0..65535.
struct SourcePlane {
    const uint16_t* samples = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int bitsPerSample = 8;
};

// Where the 8-bit samples go: origin is the sample at the write rectangle's top-left; strides
// are in bytes and may be negative.
struct TargetPlane {
    uint8_t* origin = nullptr;
    ptrdiff_t rowStride = 0;
    ptrdiff_t columnStride = 1;
};

struct ScaleRequest {
    PixelRect source;
    PixelRect destination;
    PixelRect write;
    Resampling resampling = Resampling::kSmooth;
};

enum class ScaleStatus {
    kDone,         // the written rectangle is filled (it may be empty)
    kBadSource,    // no samples, an empty document, or a depth other than 8 or 16
    kEmptySource,  // the source rectangle is empty or inverted but there is something to fill
};

// The destination samples a request fills: destination ∩ write, or all zero when that is
// empty (an empty or inverted rectangle fills nothing).
PixelRect WrittenRect(const ScaleRequest& request);
bool IsEmptyRect(const PixelRect& rect);

// Whether a request can be carried out; kDone with an empty WrittenRect means there is
// nothing to fill.
ScaleStatus CheckRequest(const SourcePlane& source, const ScaleRequest& request);

// 16-bit samples become round(v * 255 / 65535), halves rounding up.
uint8_t RoundSixteenToEight(uint32_t sample);

// The filter weights of one request for one document size, in 2.14 fixed point. Computed once
// and reused for every channel of a preview. Every destination sample has room for `taps`
// weights; those past its own `counts` entry are zero, so the inner loops have a fixed length.
struct AxisPlan {
    int32_t sourceFirst = 0;        // lowest source index any destination sample reads
    int32_t sourceCount = 0;        // source indices read, from sourceFirst on
    int32_t taps = 0;               // weights per destination sample
    std::vector<int32_t> start;     // per destination sample: its first source index
    std::vector<uint16_t> counts;   // per destination sample: its weights that may be non-zero
    std::vector<uint16_t> weights;  // `taps` per destination sample, summing to kWeightOne
};

struct ScalePlan {
    PixelRect written{};
    AxisPlan columns;
    AxisPlan rows;
};

constexpr int kWeightBits = 14;
constexpr uint32_t kWeightOne = 1u << kWeightBits;

// Preconditions: the written rectangle is not empty, the source rectangle is not empty and
// the document is not empty.
ScalePlan MakeScalePlan(const ScaleRequest& request, int32_t documentWidth, int32_t documentHeight);

// Keeps the plans of the last few requests: a preview reads three or four channels with the
// same rectangles.
class ScalePlanCache {
public:
    std::shared_ptr<const ScalePlan> Find(const ScaleRequest& request, int32_t documentWidth,
                                          int32_t documentHeight);

private:
    struct Entry {
        ScaleRequest request;
        int32_t documentWidth;
        int32_t documentHeight;
        std::shared_ptr<const ScalePlan> plan;
    };
    static constexpr size_t kCapacity = 4;
    std::mutex mutex_;
    std::vector<Entry> entries_;  // most recently used last
};

// Scales with the fast path. May throw std::bad_alloc; `written` (optional) receives the
// rectangle filled.
ScaleStatus ScalePlane(const SourcePlane& source, const ScaleRequest& request,
                       const TargetPlane& target, ScalePlanCache& cache,
                       PixelRect* written = nullptr);

// The same request computed plainly: weights recomputed for every sample, sums in double.
// The fast path agrees with it to within one step of 8-bit rounding.
ScaleStatus ScalePlaneReference(const SourcePlane& source, const ScaleRequest& request,
                                const TargetPlane& target, PixelRect* written = nullptr);

}  // namespace stand_in
