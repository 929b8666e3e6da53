// A frame's DIF sequences encoded by several threads at once, each a share of them: the one
// part of the encoder that starts threads (and so may allocate, for them). The result is the
// same, byte for byte, as EncodeFrame's.
#pragma once

#include "firewire/dv/dv25.h"

namespace dv25 {

// One worker per processor, at most kMostWorkers, and the calling thread is one of them.
// When no thread can be started, the calling thread encodes the whole frame.
constexpr unsigned kMostWorkers = 4;

bool EncodeFrameInParallel(const uint8_t* picture, System system, AspectRatio aspect,
                           ByteSpan frame, EncodeReport* report = nullptr);

}  // namespace dv25
