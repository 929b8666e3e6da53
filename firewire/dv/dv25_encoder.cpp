/*
 * Fills a DIF frame one sequence at a time: first the header, subcode, VAUX and audio blocks, then
 * the video segments, whose outcomes are folded into a running report. A whole frame is just the
 * range of all its sequences. No state outlives a call, so the reports of separate shares are
 * merged afterwards by the same rule that merges segments.
 */
#include "firewire/dv/dif_blocks.h"
#include "firewire/dv/dv25.h"
#include "firewire/dv/quantisation.h"
#include "firewire/dv/sequence_parts.h"
#include "firewire/dv/video_layout.h"
#include "firewire/dv/video_segment.h"

namespace dv25 {

// The blocks of a sequence other than its video blocks, each section at its positions.
void WriteControlBlocks(System system, AspectRatio aspect, int sequence, uint8_t* start) {
    auto at = [start](int position) { return start + position * kDifBlockBytes; };
    WriteHeaderBlock(at(0), system, sequence);
    for (int n = 0; n < kSubcodeBlocksPerSequence; ++n) {
        WriteSubcodeBlock(at(1 + n), system, sequence, n);
    }
    for (int n = 0; n < kVauxBlocksPerSequence; ++n) {
        WriteVauxBlock(at(1 + kSubcodeBlocksPerSequence + n), system, aspect, sequence, n);
    }
    // Audio blocks land at 6, 22, and so on up to 134; the fifteen positions after each are left
    // for video.
    for (int n = 0; n < kAudioBlocksPerSequence; ++n) {
        WriteAudioBlock(at(AudioBlockPosition(n)), system, sequence, n);
    }
}

// The neutral start for merging: the coarsest QNO begins at the top so that any segment can lower
// it. A default-constructed report has 0 there, which would win every minimum.
EncodeReport EmptyReport() {
    EncodeReport report;
    report.finestQuantisation = 0;
    report.coarsestQuantisation = kFinestQno;
    return report;
}

void AccountSegment(const SegmentOutcome& outcome, EncodeReport& report) {
    EncodeReport segment;
    segment.overflowingSegments = outcome.overflowed ? 1 : 0;
    segment.truncatedSegments = outcome.truncated ? 1 : 0;
    segment.finestQuantisation = outcome.finestQno;
    segment.coarsestQuantisation = outcome.coarsestQno;
    CombineReports(report, segment);
}

bool EncodeSequences(const uint8_t* picture, System system, AspectRatio aspect, ByteSpan frame,
                     int first, int count, EncodeReport* report) {
    // Subtracting `first`, already known to be non-negative, avoids overflow in first + count.
    // With 10 sequences, first 8 and count 3 fail, as 3 > 2; a count of 0 passes and writes no
    // blocks.
    if (picture == nullptr || frame.data() == nullptr || frame.size() != FrameBytes(system) ||
        first < 0 || count < 0 || count > DifSequences(system) - first) {
        return false;
    }
    EncodeReport seen = EmptyReport();
    for (int sequence = first; sequence < first + count; ++sequence) {
        uint8_t* start = frame.data() + size_t(sequence) * kDifSequenceBytes;
        WriteControlBlocks(system, aspect, sequence, start);
        for (int segment = 0; segment < kSegmentsPerSequence; ++segment) {
            AccountSegment(EncodeVideoSegment(picture, system, sequence, segment, start), seen);
        }
    }
    // Reached only on success, so a rejected call leaves the caller's report untouched.
    if (report != nullptr) *report = seen;
    return true;
}

bool EncodeFrame(const uint8_t* picture, System system, AspectRatio aspect, ByteSpan frame,
                 EncodeReport* report) {
    return EncodeSequences(picture, system, aspect, frame, 0, DifSequences(system), report);
}

void CombineReports(EncodeReport& whole, const EncodeReport& part) {
    whole.overflowingSegments += part.overflowingSegments;
    whole.truncatedSegments += part.truncatedSegments;
    if (part.finestQuantisation > whole.finestQuantisation) {
        whole.finestQuantisation = part.finestQuantisation;
    }
    if (part.coarsestQuantisation < whole.coarsestQuantisation) {
        whole.coarsestQuantisation = part.coarsestQuantisation;
    }
}

}  // namespace dv25
