// The pieces EncodeSequences builds a DIF sequence from, for encoders that share a frame out
// in smaller pieces than whole sequences: each writes bytes no other piece writes.
#pragma once

#include <cstdint>

#include "firewire/dv/dv25.h"
#include "firewire/dv/video_segment.h"

namespace dv25 {

// The header, subcode, VAUX and audio blocks of DIF sequence `sequence`, which starts at
// `sequenceStart`; its video blocks are left as they are.
void WriteControlBlocks(System system, AspectRatio aspect, int sequence, uint8_t* sequenceStart);

// A report that has seen nothing yet: adding a segment's outcome gives that segment's.
EncodeReport EmptyReport();

// Adds what encoding one video segment saw to `report`.
void AccountSegment(const SegmentOutcome& outcome, EncodeReport& report);

}  // namespace dv25
