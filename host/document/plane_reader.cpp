/*
 * Checks a request to read one channel and restates it in the scaler's terms, bits becoming bytes.
 * ReadChannel finds the samples, tests the memory layout, then leaves cropping, scaling and
 * writing to ScalePlane. Whatever goes wrong comes back as a result code.
 */
#include "host/document/plane_reader.h"

#include <new>

#include "host/document/scaler.h"

namespace stand_in {

namespace {

constexpr int32_t kBitsPerByte = 8;
constexpr int32_t kReadDepth = 8;

bool IsByteMultiple(int32_t bits) { return bits % kBitsPerByte == 0; }

bool LayoutIsUsable(const host_api::PlaneLayout& memory) {
    return memory.data != nullptr && memory.depth == kReadDepth && IsByteMultiple(memory.rowBits) &&
           IsByteMultiple(memory.colBits) && IsByteMultiple(memory.bitOffset);
}

const std::vector<uint16_t>* ChannelSamples(const Document& doc, int channel) {
    const std::vector<uint16_t>* samples = nullptr;
    // An empty transparency plane is refused by the size test below, which no positive width and
    // height let it pass.
    if (channel == kTransparencyChannelIndex) {
        samples = &doc.transparency;
    } else if (channel >= 0 && size_t(channel) < doc.composite.size()) {
        samples = &doc.composite[size_t(channel)];
    }
    if (!samples || doc.width <= 0 || doc.height <= 0) return nullptr;
    if (samples->size() != size_t(doc.width) * size_t(doc.height)) return nullptr;
    return samples;
}

}  // namespace

int16_t ReadChannel(const Document& doc, int channel, const host_api::ScaleRects& scaling,
                    const PixelRect& writeRect, const host_api::PlaneLayout& memory,
                    PixelRect* wrote) {
    // Cleared first, so that every early return reports nothing written.
    if (wrote) *wrote = PixelRect{};
    const std::vector<uint16_t>* samples = ChannelSamples(doc, channel);
    if (!samples || !LayoutIsUsable(memory)) return kReadUnusableRequest;

    const SourcePlane source{samples->data(), doc.width, doc.height, doc.bitsPerSample};
    // Transparency of an indexed document holds amounts, not indices, so it may be smoothed.
    const bool indices = doc.mode == host_api::kModeIndexed && channel >= 0;
    const ScaleRequest request{scaling.source, scaling.destination, writeRect,
                               indices ? Resampling::kNearest : Resampling::kSmooth};
    // With bitOffset 8 and colBits 24, samples land at bytes 1, 4, 7 of a row.
    const TargetPlane target{static_cast<uint8_t*>(memory.data) + memory.bitOffset / kBitsPerByte,
                             ptrdiff_t(memory.rowBits / kBitsPerByte),
                             ptrdiff_t(memory.colBits / kBitsPerByte)};
    try {
        // A write rectangle that misses the destination also counts as done, with `wrote` left
        // zero.
        return ScalePlane(source, request, target, wrote) == ScaleStatus::kDone
                   ? kReadDone
                   : kReadUnusableRequest;
    } catch (const std::bad_alloc&) {
        return kReadOutOfMemory;
    }
}

}  // namespace stand_in
