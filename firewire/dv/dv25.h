// A DV25 (consumer DV, 25 Mb/s) encoder for one still picture: one device frame in, one
// complete DIF frame out, as an IEEE 1394 DV device takes it. Platform-free, and nothing is
// allocated: the caller owns both buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "firewire/dv/byte_span.h"

namespace dv25 {

enum class System {
    k525_60,  // 10 DIF sequences, 720 x 480, 4:1:1, 30000/1001 frames per second
    k625_50,  // 12 DIF sequences, 720 x 576, 4:2:0, 25 frames per second
};

enum class AspectRatio { k4x3, k16x9 };

// The picture handed in: 720 pixels per line, 3 bytes blue, green, red, lines of 2160 bytes
// with no padding, the bottom line of the picture first.
constexpr int kPictureWidth = 720;
constexpr int kPictureBytesPerPixel = 3;
constexpr int kPictureLineBytes = kPictureWidth * kPictureBytesPerPixel;

constexpr size_t kDifBlockBytes = 80;
constexpr size_t kBlocksPerDifSequence = 150;
constexpr size_t kDifSequenceBytes = kDifBlockBytes * kBlocksPerDifSequence;

constexpr int DifSequences(System system) { return system == System::k525_60 ? 10 : 12; }
constexpr int PictureLines(System system) { return system == System::k525_60 ? 480 : 576; }
constexpr size_t PictureBytes(System system) {
    return size_t(PictureLines(system)) * kPictureLineBytes;
}
constexpr size_t FrameBytes(System system) {
    return size_t(DifSequences(system)) * kDifSequenceBytes;  // 120000 or 144000
}

// Frame period as a fraction of a second.
struct FrameRate {
    int32_t numerator;
    int32_t denominator;
};
constexpr FrameRate FramesPerSecond(System system) {
    return system == System::k525_60 ? FrameRate{30000, 1001} : FrameRate{25, 1};
}

// What the encoder's own accounting saw. A video segment holds five macroblocks in 385
// bytes; the rate control must make every one of them fit, so `overflowingSegments` is zero
// for every picture. `truncatedSegments` counts segments so busy that even the coarsest
// quantisation did not fit and the highest frequencies were dropped.
struct EncodeReport {
    int overflowingSegments = 0;
    int truncatedSegments = 0;
    int finestQuantisation = 0;    // highest QNO used by any macroblock (15 = finest)
    int coarsestQuantisation = 0;  // lowest QNO used by any macroblock
};

// Encodes `picture` (PictureBytes(system) bytes, layout above) into `frame`, which must hold
// exactly FrameBytes(system) bytes. Returns false, writing nothing, when a buffer is missing
// or `frame` has another size.
bool EncodeFrame(const uint8_t* picture, System system, AspectRatio aspect, ByteSpan frame,
                 EncodeReport* report = nullptr);

// The same for DIF sequences first .. first + count - 1 only, which it writes and nothing
// else: a frame's sequences are independent, so several callers may each encode a share of
// one frame at the same time. Also false when the range lies outside the frame.
bool EncodeSequences(const uint8_t* picture, System system, AspectRatio aspect, ByteSpan frame,
                     int first, int count, EncodeReport* report = nullptr);

// Adds what `part` saw to `whole`, the report of another share of the same frame, as if one
// call had encoded both.
void CombineReports(EncodeReport& whole, const EncodeReport& part);

}  // namespace dv25
