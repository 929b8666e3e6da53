#include "firewire/dv/video_segment.h"

#include <algorithm>
#include <cstring>

#include "firewire/dv/bit_io.h"
#include "firewire/dv/bit_scan.h"
#include "firewire/dv/block_transform.h"
#include "firewire/dv/dif_blocks.h"
#include "firewire/dv/macroblock_sampling.h"
#include "firewire/dv/quantisation.h"
#include "firewire/dv/segment_packing.h"
#include "firewire/dv/segment_rate_control.h"
#include "firewire/dv/video_layout.h"
#include "firewire/dv/vlc.h"

namespace dv25 {
namespace {

constexpr int kDcMask = 0x1FF;  // 9-bit two's complement
constexpr int kDcMin = -256, kDcMax = 255;
constexpr int kModeEightEight = 0;

// Room for any block's codes, however coarse the rate control's choice, and eight bytes
// more: the writer stores whole words, and the placement reads eight bytes from any byte
// that holds a block's bits.
constexpr int kMaxCodeBits = 29;
constexpr size_t kScratchSlack = 8;
constexpr size_t kScratchBytes =
    (size_t(kSegmentBlocks) * (63 * kMaxCodeBits + kEndOfBlockBits) + 7) / 8 + kScratchSlack;
constexpr size_t kEveryBit = kScratchBytes * 8;  // a limit no coding reaches

void TransformSegment(const uint8_t* picture, System system, int sequence, int segment,
                      CoefficientBlock (&blocks)[kSegmentBlocks]) {
    MacroblockPixels pixels;
    const MacroblockPlace* places = SegmentMacroblocks(system, sequence, segment);
    for (int m = 0; m < kMacroblocksPerSegment; ++m) {
        SampleMacroblock(picture, system, places[m], pixels);
        for (int i = 0; i < kBlocksPerMacroblock; ++i) {
            CoefficientBlock& block = blocks[m * kBlocksPerMacroblock + i];
            if (pixels.rowsRepeat) {
                TransformRepeatedRows(pixels.block[i], block);
            } else {
                TransformBlock(pixels.block[i], block);
            }
        }
    }
}

// A segment's amplitudes at one quantisation, by block and scan position, and the positions
// whose amplitude is not zero. A flat block has none, and its amplitudes are left unwritten.
struct SegmentAmplitudes {
    int32_t amplitude[kSegmentBlocks][kBlockSamples];
    uint64_t nonZero[kSegmentBlocks];
};

void QuantiseSegment(const CoefficientBlock (&blocks)[kSegmentBlocks], const SegmentQuantisation& q,
                     SegmentAmplitudes& quantised) {
    for (int b = 0; b < kSegmentBlocks; ++b) {
        const int stepTable = StepTable(q.qno[b / kBlocksPerMacroblock], q.blockClass[b]);
        quantised.nonZero[b] =
            blocks[b].peak == 0.0f
                ? 0
                : QuantiseBlock(blocks[b], stepTable, q.scanLimit[b], quantised.amplitude[b]);
    }
}

// Codes one block's non-zero amplitudes, their signs from `negative`, and its end-of-block code.
void PutBlockCodes(const int32_t (&amplitude)[kBlockSamples], uint64_t nonZero, uint64_t negative,
                   const CodeWord* codes, BitWriter& writer) {
    int last = 0;
    while (nonZero != 0) {
        const int s = LowestSetBit(nonZero);
        nonZero &= nonZero - 1;
        const CodeWord code = codes[(s - last - 1) * 256 + amplitude[s]];
        writer.Put(code.bits | uint32_t(negative >> s & 1), code.length);
        last = s;
    }
    writer.Put(kEndOfBlockCode, kEndOfBlockBits);
}

// Codes the quantised blocks into `scratch`, noting where each block's bits lie. Stops once
// the bits pass `limit`, returning how many there were by then.
size_t CodeSegment(const CoefficientBlock (&blocks)[kSegmentBlocks],
                   const SegmentAmplitudes& quantised, size_t limit, uint8_t* scratch,
                   BlockBits (&bits)[kSegmentBlocks]) {
    const CodeWord* codes = PairCodeTable();
    BitWriter writer(scratch);
    for (int b = 0; b < kSegmentBlocks && writer.position() <= limit; ++b) {
        const size_t start = writer.position();
        PutBlockCodes(quantised.amplitude[b], quantised.nonZero[b], blocks[b].negative, codes,
                      writer);
        bits[b] = {scratch, start, writer.position() - start};
    }
    writer.Flush();
    return writer.position();
}

int ClampDc(int dc) { return dc < kDcMin ? kDcMin : (dc > kDcMax ? kDcMax : dc); }

// A block's 12-bit header: its DC, the DCT mode and its class.
uint16_t BlockHeader(const CoefficientBlock& block, int blockClass) {
    return uint16_t(uint32_t(ClampDc(block.dc) & kDcMask) << 3 | kModeEightEight << 2 |
                    uint32_t(blockClass));
}

}  // namespace

SegmentOutcome EncodeVideoSegment(const uint8_t* picture, System system, int sequence, int segment,
                                  uint8_t* sequenceStart) {
    if (segment + 1 < kSegmentsPerSequence) {
        const MacroblockPlace* next = SegmentMacroblocks(system, sequence, segment + 1);
        for (int m = 0; m < kMacroblocksPerSegment; ++m)
            PrefetchMacroblock(picture, system, next[m]);
    }
    CoefficientBlock blocks[kSegmentBlocks];
    TransformSegment(picture, system, sequence, segment, blocks);
    // The amplitudes at the finest steps tell whether the segment probably fits there. If it
    // does, they are coded as they are, and searched and quantised again only when they do
    // not fit after all; any other segment is searched, and quantised and coded once.
    uint8_t scratch[kScratchBytes];
    BlockBits bits[kSegmentBlocks];
    SegmentAmplitudes quantised;
    SegmentQuantisation q = FinestQuantisation(blocks);
    QuantiseSegment(blocks, q, quantised);
    const FinestFit expected = ExpectedFitAtFinest(quantised.nonZero);
    size_t coded = expected == FinestFit::kLikely
                       ? CodeSegment(blocks, quantised, kSegmentAcBits, scratch, bits)
                       : kEveryBit;
    bool accounted = true;
    if (coded > kSegmentAcBits) {
        q = ChooseSegmentQuantisation(blocks, q, expected == FinestFit::kUnlikely);
        QuantiseSegment(blocks, q, quantised);
        coded = CodeSegment(blocks, quantised, kEveryBit, scratch, bits);
        accounted = coded == size_t(q.bits);
    }

    // The bytes past the codes, which the placement may read with them, are given a value.
    std::memset(scratch + (coded + 7) / 8, 0, kScratchSlack);

    uint16_t headers[kSegmentBlocks];
    uint8_t shortestScan = kBlockSamples;
    for (int b = 0; b < kSegmentBlocks; ++b) {
        headers[b] = BlockHeader(blocks[b], q.blockClass[b]);
        shortestScan = std::min(shortestScan, q.scanLimit[b]);
    }
    SegmentOutcome outcome{false, shortestScan < kBlockSamples, 0, kFinestQno};
    uint8_t* macroblocks[kMacroblocksPerSegment];
    for (int m = 0; m < kMacroblocksPerSegment; ++m) {
        constexpr uint8_t kStatusNoError = 0x00;
        const int videoBlock = SegmentVideoBlock(segment, m);
        uint8_t* block = sequenceStart + VideoBlockPosition(videoBlock) * kDifBlockBytes;
        WriteBlockId(block, Section::kVideo, sequence, videoBlock);
        macroblocks[m] = block + 3;
        macroblocks[m][0] = uint8_t(kStatusNoError << 4 | q.qno[m]);
        if (q.qno[m] > outcome.finestQno) outcome.finestQno = q.qno[m];
        if (q.qno[m] < outcome.coarsestQno) outcome.coarsestQno = q.qno[m];
    }
    outcome.overflowed = DistributeSegment(bits, headers, macroblocks) != 0 || !accounted;
    return outcome;
}

}  // namespace dv25
