// The host's buffer service (version 2) with its accounting: live buffers and bytes, the peak
// of live bytes, and locks without unlocks.
#pragma once

#include <cstdint>

#include "interface/host_interface.h"

namespace stand_in {

const host_api::BufferProcs& BufferService();

struct BufferCounts {
    int live = 0;
    int locks = 0;  // locks without unlocks, freed buffers included
    int64_t liveBytes = 0;
    int64_t peakBytes = 0;
};
BufferCounts CountBuffers();

// A host that ends gives back what a module left allocated; the peak starts again.
void FreeAllBuffers();

// The peak starts again from the bytes live now, as each command begins.
void RestartBufferPeak();

// The byte every new buffer holds (0 to 255), or -1 for zeroed buffers.
void SetNewBufferFill(int fill);

// Whether a lock of a buffer of no bytes gives null (and counts no lock) instead of an address.
void SetNullForEmptyLocks(bool null);

}  // namespace stand_in
