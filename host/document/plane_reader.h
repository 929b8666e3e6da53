// The host's side of a channel-port read: one channel of a document, cropped to the source
// rectangle, scaled to the destination rectangle, converted to 8 bits and written into the
// module's memory where it lies inside the write rectangle.
#pragma once

#include <cstdint>

#include "host/base/host_limits.h"
#include "host/document/document.h"
#include "interface/host_interface.h"
#include "interface/pixel_rect.h"

namespace stand_in {

constexpr int kTransparencyChannelIndex = -1;

constexpr int16_t kReadDone = 0;
// A request that cannot be carried out: no memory address, a depth other than 8, samples not
// on byte boundaries, a channel the document lacks, or an empty source for a non-empty fill.
constexpr int16_t kReadUnusableRequest = host_api::kResultBadArgument;
constexpr int16_t kReadOutOfMemory = host_api::kResultOutOfMemory;

// channel: index into doc.composite, or kTransparencyChannelIndex. Colour-table indices are
// scaled by nearest neighbour, everything else smoothly. `wrote` (optional) receives the
// rectangle filled, all zero when nothing was. Never throws.
int16_t ReadChannel(const Document& doc, int channel, const host_api::ScaleRects& scaling,
                    const PixelRect& writeRect, const host_api::PlaneLayout& memory,
                    PixelRect* wrote);

}  // namespace stand_in
