#include "firewire/dv/dif_blocks.h"

#include <cstring>

namespace dv25 {
namespace {

constexpr uint8_t kFiller = 0xFF;  // reserved bits and "no information" packs are all ones
constexpr int kIdBytes = 3;
constexpr int kPackBytes = 5;

// The ID's sequence-number nibble: header and subcode blocks carry "none", every other block
// the frame's number. A still frame repeated on the bus keeps one constant number.
constexpr uint8_t kNoSequenceNumber = 0x0F;
constexpr uint8_t kFrameSequenceNumber = 0x00;

using Pack = uint8_t[kPackBytes];

bool FirstHalf(System system, int sequence) { return sequence < DifSequences(system) / 2; }

void WritePack(uint8_t* at, const Pack& pack) { std::memcpy(at, pack, kPackBytes); }

// Header block: DSF tells the sequence count; track information is "none" since no tape is
// involved; every application id is 000, consumer DV.
void WriteHeaderBody(uint8_t* block, System system) {
    constexpr uint8_t kDsf625 = 0x80;
    constexpr uint8_t kDftiaNoneApt000 = 0xF8;
    constexpr uint8_t kValidAp000 = 0x78;
    block[3] = 0x3F | (system == System::k625_50 ? kDsf625 : 0);
    block[4] = kDftiaNoneApt000;
    block[5] = kValidAp000;  // audio
    block[6] = kValidAp000;  // video
    block[7] = kValidAp000;  // subcode
}

// VAUX source pack: colour, no channel or tuner information, SD 25 Mb/s.
void VideoSourcePack(System system, Pack& pack) {
    const uint8_t fieldRate = system == System::k625_50 ? 0x20 : 0x00;
    const Pack source = {0x60, 0xFF, 0xFF, uint8_t(0xC0 | fieldRate), 0xFF};
    std::memcpy(pack, source, kPackBytes);
}

// VAUX source control pack: copy free, original recording, both fields of an interlaced
// frame. The display mode code depends on the broadcast system type: 525 lines use type 0,
// where 16:9 full format is 010; 625 lines use type 1 (wide-screen signalling), where it
// is 111.
void VideoControlPack(System system, AspectRatio aspect, Pack& pack) {
    const bool pal = system == System::k625_50;
    uint8_t display = 0x00;
    if (aspect == AspectRatio::k16x9) display = pal ? 0x07 : 0x02;
    const uint8_t broadcastSystem = pal ? 0x01 : 0x00;
    const Pack control = {0x61, 0x3F, uint8_t(0xC8 | display), uint8_t(0xFC | broadcastSystem),
                          0xFF};
    std::memcpy(pack, control, kPackBytes);
}

// AAUX source pack: unlocked 48 kHz 16-bit audio, one channel per block, the first half of
// the sequences carrying channel 1 and the second half channel 2. The sample count per frame
// stays constant (1600 / 1920) so that every repeat of the frame is identical.
void AudioSourcePack(System system, int sequence, Pack& pack) {
    const bool pal = system == System::k625_50;
    constexpr uint8_t kUnlocked = 0xC0;
    const uint8_t frameSizeCode = pal ? 1920 - 1896 : 1600 - 1580;
    const uint8_t channel = FirstHalf(system, sequence) ? 0x00 : 0x01;
    const Pack source = {0x50, uint8_t(kUnlocked | frameSizeCode), channel,
                         uint8_t(0xC0 | (pal ? 0x20 : 0x00)), 0xC0};
    std::memcpy(pack, source, kPackBytes);
}

// AAUX source control pack: copy free, original recording, forward at normal speed.
constexpr Pack kAudioControlPack = {0x51, 0x3F, 0xCF, 0xA0, 0xFF};

}  // namespace

void WriteBlockId(uint8_t* block, Section section, int sequence, int number) {
    const bool control = section == Section::kHeader || section == Section::kSubcode;
    const uint8_t sequenceNumber = control ? kNoSequenceNumber : kFrameSequenceNumber;
    block[0] = uint8_t(uint8_t(section) << 5 | 0x10 | sequenceNumber);
    block[1] = uint8_t(sequence << 4 | 0x07);  // channel 0, reserved bits set
    block[2] = uint8_t(number);
}

void WriteHeaderBlock(uint8_t* block, System system, int sequence) {
    std::memset(block, kFiller, kDifBlockBytes);
    WriteBlockId(block, Section::kHeader, sequence, 0);
    WriteHeaderBody(block, system);
}

// Six sync blocks, each an ID and a time code pack. A still frame has no running time: the
// code stays 00:00:00:00, non-drop, with the binary group flags set, so that a deck that
// shows or logs time code finds a valid one.
void WriteSubcodeBlock(uint8_t* block, System system, int sequence, int number) {
    constexpr int kSyncBlocks = 6;
    constexpr int kSyncBlockBytes = kIdBytes + kPackBytes;
    constexpr Pack kTimeCodePack = {0x13, 0x00, 0x80, 0x80, 0xC0};
    std::memset(block, kFiller, kDifBlockBytes);
    WriteBlockId(block, Section::kSubcode, sequence, number);
    const uint8_t firstHalf = FirstHalf(system, sequence) ? 0x80 : 0x00;
    for (int sync = 0; sync < kSyncBlocks; ++sync) {
        uint8_t* id = block + kIdBytes + sync * kSyncBlockBytes;
        id[0] = firstHalf | 0x0F;  // application id 000, no track number
        id[1] = uint8_t(0xF0 | (number * kSyncBlocks + sync));
        WritePack(id + kIdBytes, kTimeCodePack);
    }
}

// The source and source-control packs sit where a camcorder writes them: packs 39 and 40 in
// even sequences, 0 and 1 in odd ones. Decoders take the system and the aspect ratio from
// sequence 0's packs 39 and 40.
void WriteVauxBlock(uint8_t* block, System system, AspectRatio aspect, int sequence, int number) {
    constexpr int kPacksPerBlock = 15;
    std::memset(block, kFiller, kDifBlockBytes);
    WriteBlockId(block, Section::kVaux, sequence, number);
    const int sourcePack = sequence % 2 == 0 ? 39 : 0;
    Pack pack;
    for (int slot = 0; slot < kPacksPerBlock; ++slot) {
        const int packNumber = number * kPacksPerBlock + slot;
        uint8_t* at = block + kIdBytes + slot * kPackBytes;
        if (packNumber == sourcePack) {
            VideoSourcePack(system, pack);
            WritePack(at, pack);
        } else if (packNumber == sourcePack + 1) {
            VideoControlPack(system, aspect, pack);
            WritePack(at, pack);
        }
    }
}

// Silence: every sample is zero. The source and source-control packs go to audio blocks
// 3 and 4 of even sequences and 0 and 1 of odd ones; the other blocks carry no pack.
void WriteAudioBlock(uint8_t* block, System system, int sequence, int number) {
    std::memset(block, kFiller, kIdBytes + kPackBytes);
    WriteBlockId(block, Section::kAudio, sequence, number);
    std::memset(block + kIdBytes + kPackBytes, 0, kDifBlockBytes - kIdBytes - kPackBytes);
    const int sourceBlock = sequence % 2 == 0 ? 3 : 0;
    Pack pack;
    if (number == sourceBlock) {
        AudioSourcePack(system, sequence, pack);
        WritePack(block + kIdBytes, pack);
    } else if (number == sourceBlock + 1) {
        WritePack(block + kIdBytes, kAudioControlPack);
    }
}

}  // namespace dv25
