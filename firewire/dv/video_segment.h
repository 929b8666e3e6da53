// Encodes one video segment: five macroblocks from across the picture into the five video
// DIF blocks that carry them.
#pragma once

#include <cstdint>

#include "firewire/dv/dv25.h"

namespace dv25 {

struct SegmentOutcome {
    bool overflowed;  // some bits found no room: the rate control failed
    bool truncated;   // high frequencies were dropped to fit
    int finestQno;
    int coarsestQno;
};

// `sequenceStart` points at the first byte of the DIF sequence; the segment's five video
// blocks, IDs included, are written there.
SegmentOutcome EncodeVideoSegment(const uint8_t* picture, System system, int sequence,
                                  int segment, uint8_t* sequenceStart);

}  // namespace dv25
