// What a DV device's format says and what the interleaved DV type carries: the AAUX and VAUX
// packs of DVINFO read from an encoded DIF frame, and the standard a device's format names.
// Platform-free: DVINFO's six packs are plain words here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "firewire/settings/device_settings.h"

namespace fwsim {

// DVINFO's packs, each the four bytes after a pack's header, the first in the lowest byte.
struct DvInfoPacks {
    uint32_t audioSource = 0;   // AAUX source (0x50) of the first five or six sequences
    uint32_t audioControl = 0;  // AAUX source control (0x51), the same
    uint32_t audioSource1 = 0;  // the second half's, for its audio channel
    uint32_t audioControl1 = 0;
    uint32_t videoSource = 0;   // VAUX source (0x60)
    uint32_t videoControl = 0;  // VAUX source control (0x61)
};

// From a whole DIF frame of `size` bytes (120000 or 144000); false when it is no such frame or
// one of the packs is missing.
bool ReadDvInfoPacks(const uint8_t* frame, size_t size, DvInfoPacks& packs);

// The standard in a VAUX source pack: its 50/60 flag (bit 5 of the third byte).
VideoStandard StandardOfVideoSource(uint32_t videoSource);

// The standard a sample size names: 120000 NTSC, 144000 PAL; none for any other.
std::optional<VideoStandard> StandardOfSampleSize(size_t bytes);

// The standard of a picture's line count: 480 NTSC, 576 PAL; none for any other.
std::optional<VideoStandard> StandardOfLines(long lines);

}  // namespace fwsim
