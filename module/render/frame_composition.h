// The device frame made from the planar picture: 720 pixels by 480 or 576 lines, blue, green,
// red, the bottom line stored first, the picture centred on mid-gray. Platform-free.
#pragma once

#include <cstdint>

#include "common/processor_variants.h"
#include "interface/pixel_rect.h"
#include "module/render/planar_image.h"

namespace frame_math {

constexpr uint8_t kFrameGray = 128;

// The planes' rows one pixel run at a time; transparency is null when it is not applied.
struct PlaneRow {
    const uint8_t* red;
    const uint8_t* green;
    const uint8_t* blue;
    const uint8_t* transparency;
};

// A way of packing count pixels of a row as blue, green, red, multiplied by the transparency
// (rounded down) when there is one. Every packer writes the same bytes.
struct RowPacker {
    processor::InstructionSet needs;
    const char* name() const { return processor::NameOf(needs); }
    void (*pack)(const PlaneRow& row, int32_t count, uint8_t* out);
};

// The packers this processor runs: the portable one first, the one PackPlanes uses last.
using RowPackers = processor::Variants<RowPacker>;
RowPackers RunnableRowPackers();

// Where a width x height picture sits in a frame of the given lines: centred, or from line
// or column 0 when it is as large as the frame or larger.
PixelRect PicturePlacement(int32_t width, int32_t height, int32_t lines);

// Writes the picture's rows bottom-up into the placement rectangle of the frame and nothing
// else; rows and columns beyond the rectangle are left out. Writes nothing when the picture
// is empty, the planes are too short for it, or the rectangle does not lie in the frame.
void PackPlanes(int32_t width, int32_t height, ConstByteSpan planes, ByteSpan frame,
                const PixelRect& placement, bool applyTransparency);

// The whole frame of the given lines: the picture placed by PicturePlacement and every other
// byte gray, each byte written once. A picture that is empty or longer than the planes gives
// an all-gray frame; a frame shorter than its lines is not touched.
void ComposeFrame(ConstByteSpan planes, ByteSpan frame, int32_t width, int32_t height,
                  int32_t lines, bool hasTransparency);

}  // namespace frame_math
