// The DIF block grid of a frame and the contents of its non-video blocks: header, subcode,
// video auxiliary (VAUX) and audio blocks.
#pragma once

#include <cstdint>

#include "firewire/dv/dv25.h"

namespace dv25 {

// Section types, the top three bits of a block's first ID byte.
enum class Section : uint8_t { kHeader = 0, kSubcode = 1, kVaux = 2, kAudio = 3, kVideo = 4 };

constexpr int kSubcodeBlocksPerSequence = 2;
constexpr int kVauxBlocksPerSequence = 3;
constexpr int kAudioBlocksPerSequence = 9;
constexpr int kVideoBlocksPerSequence = 135;
constexpr int kVideoBlocksPerAudioBlock = 15;
constexpr int kFirstAudioPosition = 1 + kSubcodeBlocksPerSequence + kVauxBlocksPerSequence;

// Position inside a DIF sequence (0..149) of the audio block numbered `audioBlock` (0..8):
// each starts a group of sixteen blocks, fifteen video blocks following it.
constexpr int AudioBlockPosition(int audioBlock) {
    return kFirstAudioPosition + (kVideoBlocksPerAudioBlock + 1) * audioBlock;
}

// Position inside the sequence of the video block numbered `videoBlock` (0..134).
constexpr int VideoBlockPosition(int videoBlock) {
    return AudioBlockPosition(videoBlock / kVideoBlocksPerAudioBlock) + 1 +
           videoBlock % kVideoBlocksPerAudioBlock;
}

// Writes the three ID bytes at the start of a block.
void WriteBlockId(uint8_t* block, Section section, int sequence, int number);

void WriteHeaderBlock(uint8_t* block, System system, int sequence);
void WriteSubcodeBlock(uint8_t* block, System system, int sequence, int number);
void WriteVauxBlock(uint8_t* block, System system, AspectRatio aspect, int sequence, int number);
void WriteAudioBlock(uint8_t* block, System system, int sequence, int number);

}  // namespace dv25
