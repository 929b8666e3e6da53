// Colour conversion and sampling of one macroblock: the picture's blue, green, red bytes
// become the six 8 x 8 blocks the DCT takes, as BT.601 studio-range Y', Cr, Cb less 128.
#pragma once

#include <cstdint>

#include "firewire/dv/video_layout.h"

namespace dv25 {

constexpr int kBlockSize = 8;
constexpr int kBlockSamples = kBlockSize * kBlockSize;
constexpr int kBlocksPerMacroblock = 6;  // Y0, Y1, Y2, Y3, Cr, Cb
constexpr int kLumaBlocks = 4;

// Samples line by line: 8-bit codes less 128.
struct PixelBlock {
    float sample[kBlockSamples];
};

// When the macroblock's lines all repeat its first, so do the rows of every block: then the
// sampler fills only each block's first row, which is all the transform of repeated rows
// reads, and leaves the other rows as they were.
struct MacroblockPixels {
    PixelBlock block[kBlocksPerMacroblock];
    bool rowsRepeat;  // every block's rows stand for its first row; only that row is filled
};

void SampleMacroblock(const uint8_t* picture, System system, const MacroblockPlace& place,
                      MacroblockPixels& pixels);

// Asks the processor to start fetching a macroblock's pixels: segments gather macroblocks
// from all over the picture, where no hardware prefetcher can guess the next one.
void PrefetchMacroblock(const uint8_t* picture, System system, const MacroblockPlace& place);

}  // namespace dv25
