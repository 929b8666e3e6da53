/*
 * Pulls DVINFO's six packs out of an encoded DIF frame by fixed position, and maps a frame size, a
 * line count or a source pack to a video standard. ReadDvInfoPacks takes the frame size as the
 * only sign of the system, then searches the first sequence and the one halfway through the frame.
 * The pack searches read inside one sequence and do no bounds checks, so the size test ahead of
 * them is what keeps them within the frame.
 */
#include "firewire/directshow/dv_format.h"

#include <cstdlib>

#include "firewire/dv/dv25.h"
#include "interface/device_library.h"

namespace fwsim {

namespace {

// A DIF sequence: the header block, two subcode blocks, three VAUX blocks, then 135 video
// blocks with an audio block before each fifteen.
constexpr size_t kFirstVauxBlock = 3;
constexpr size_t kVauxBlocks = 3;
// Audio blocks sit at 6, 22, 38 and so on up to 6 + 8 * 16 = 134; the last fifteen video blocks,
// 135 to 149, end the sequence.
constexpr size_t kFirstAudioBlock = 6;
constexpr size_t kAudioBlockStep = 16;
constexpr size_t kAudioBlocks = 9;
constexpr size_t kBlockIdBytes = 3;
constexpr size_t kPackBytes = 5;
// Fifteen packs of five bytes after the three ID bytes fill 78 bytes of a VAUX block.
constexpr size_t kPacksPerVauxBlock = 15;

constexpr uint8_t kAudioSourceHeader = 0x50;
constexpr uint8_t kAudioControlHeader = 0x51;
constexpr uint8_t kVideoSourceHeader = 0x60;
constexpr uint8_t kVideoControlHeader = 0x61;

uint32_t PackWord(const uint8_t* pack) {
    // Each byte is widened before its shift, so a fourth byte of 0x80 or more cannot run into a
    // sign bit.
    return uint32_t(pack[1]) | uint32_t(pack[2]) << 8 | uint32_t(pack[3]) << 16 |
           uint32_t(pack[4]) << 24;
}

// The pack with `header` in the audio blocks of a sequence.
bool FindAudioPack(const uint8_t* sequence, uint8_t header, uint32_t& word) {
    // An audio block carries a single pack, right after its ID, so one comparison per block is
    // enough. `word` is left alone when no block has the header.
    for (size_t i = 0; i < kAudioBlocks; ++i) {
        const uint8_t* pack = sequence +
                              (kFirstAudioBlock + i * kAudioBlockStep) * dv25::kDifBlockBytes +
                              kBlockIdBytes;
        if (pack[0] == header) {
            word = PackWord(pack);
            return true;
        }
    }
    return false;
}

bool FindVideoPack(const uint8_t* sequence, uint8_t header, uint32_t& word) {
    // VAUX packs may stand in any slot, so all 45 slots are tried and the first match wins.
    for (size_t block = 0; block < kVauxBlocks; ++block) {
        for (size_t slot = 0; slot < kPacksPerVauxBlock; ++slot) {
            const uint8_t* pack = sequence + (kFirstVauxBlock + block) * dv25::kDifBlockBytes +
                                  kBlockIdBytes + slot * kPackBytes;
            if (pack[0] == header) {
                word = PackWord(pack);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool ReadDvInfoPacks(const uint8_t* frame, size_t size, DvInfoPacks& packs) {
    const std::optional<VideoStandard> standard = StandardOfSampleSize(size);
    if (frame == nullptr || !standard) return false;
    const int sequences = size == dv25::FrameBytes(dv25::System::k525_60)
                              ? dv25::DifSequences(dv25::System::k525_60)
                              : dv25::DifSequences(dv25::System::k625_50);
    const uint8_t* first = frame;
    // The second half starts at sequence 5 of 10 for 525/60, or 6 of 12 for 625/50.
    const uint8_t* second = frame + size_t(sequences / 2) * dv25::kDifSequenceBytes;
    // The chain stops at the first missing pack, so after a false result `packs` may be partly
    // filled.
    return FindAudioPack(first, kAudioSourceHeader, packs.audioSource) &&
           FindAudioPack(first, kAudioControlHeader, packs.audioControl) &&
           FindAudioPack(second, kAudioSourceHeader, packs.audioSource1) &&
           FindAudioPack(second, kAudioControlHeader, packs.audioControl1) &&
           FindVideoPack(first, kVideoSourceHeader, packs.videoSource) &&
           FindVideoPack(first, kVideoControlHeader, packs.videoControl);
}

VideoStandard StandardOfVideoSource(uint32_t videoSource) {
    // The third byte of the pack lands in bits 16 to 23 of the word, so its bit 5 is bit 16 + 5 =
    // 21.
    constexpr uint32_t kFiftyFieldsBit = 1u << 21;
    return (videoSource & kFiftyFieldsBit) != 0 ? VideoStandard::kPal : VideoStandard::kNtsc;
}

std::optional<VideoStandard> StandardOfSampleSize(size_t bytes) {
    if (bytes == dv25::FrameBytes(dv25::System::k525_60)) return VideoStandard::kNtsc;
    if (bytes == dv25::FrameBytes(dv25::System::k625_50)) return VideoStandard::kPal;
    return std::nullopt;
}

std::optional<VideoStandard> StandardOfLines(long lines) {
    // A bitmap height is negative for a top-down picture, so -480 counts as NTSC just as 480 does.
    if (std::labs(lines) == device_api::kNtscLines) return VideoStandard::kNtsc;
    if (std::labs(lines) == device_api::kPalLines) return VideoStandard::kPal;
    return std::nullopt;
}

}  // namespace fwsim
