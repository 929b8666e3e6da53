// The 8-8 DCT of one block, weighted and read out in zig-zag order: what the quantiser
// works on.
#pragma once

#include <cstdint>

#include "common/processor_variants.h"
#include "firewire/dv/macroblock_sampling.h"

namespace dv25 {

// Scan positions 1..63 of the AC coefficients fall into four areas of contiguous
// positions, each with its own quantisation step.
constexpr int kAreas = 4;
constexpr int kAreaStart[kAreas + 1] = {1, 6, 21, 43, 64};

// Quantisation steps are 2^shift, shift 0..kStepShifts-1.
constexpr int kStepShifts = 6;

struct CoefficientBlock {
    int dc;                          // 9-bit two's complement value as stored
    float magnitude[kBlockSamples];  // |weighted AC| by scan position; [0] is unused
    uint64_t negative;               // bit s set when the coefficient at s is negative
    float peak;                      // largest AC magnitude; 0 for a flat block
    // Only the rate control's search reads this, and only after MeasureAreas:
    float areaPeak[kAreas];  // largest magnitude in each area
};

// Squared pixel-domain error of one unit of weighted coefficient, by scan position: the
// weighting scales a coefficient by W, so an error e costs (e / W)^2.
const float* ErrorScale();

// A flat block, all samples alike, is its DC term alone: no transform is needed for it.
void TransformBlock(const PixelBlock& pixels, CoefficientBlock& coefficients);

// A way of doing TransformBlock's work; every one gives the same coefficients, bit for bit.
struct BlockTransformer {
    processor::InstructionSet needs;
    const char* name() const { return processor::NameOf(needs); }
    void (*transform)(const PixelBlock& pixels, CoefficientBlock& coefficients);
};

// The transformers this processor runs: the portable one first, the one TransformBlock uses
// last.
using BlockTransformers = processor::Variants<BlockTransformer>;
BlockTransformers RunnableBlockTransformers();

// The same coefficients, bit for bit, for a block whose rows all have the bits of its first,
// as when a macroblock's lines repeat: only horizontal frequencies, from one 1-D pass on the
// first row, the only row it reads (and the only one the sampler then fills).
void TransformRepeatedRows(const PixelBlock& pixels, CoefficientBlock& coefficients);

// Fills the block's area peaks from its magnitudes.
void MeasureAreas(CoefficientBlock& coefficients);

}  // namespace dv25
