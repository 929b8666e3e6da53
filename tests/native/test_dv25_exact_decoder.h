// The DV25 transform worked out exactly for the tests, in double precision: the weights, the
// zig-zag scan, the orthonormal basis, and a luma decoder that rebuilds every block exactly
// (amplitudes times steps, divided by the weights, through the inverse DCT, each sample
// rounded to the nearest code). A real decoder's fixed-point transform adds errors of its own,
// which can favour an encoder whose rounding happens to match them; this one adds none, so
// encoders compare by their coefficients alone.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "firewire/dv/dif_blocks.h"
#include "firewire/dv/macroblock_sampling.h"
#include "firewire/dv/quantisation.h"
#include "firewire/dv/segment_packing.h"
#include "firewire/dv/video_layout.h"
#include "firewire/dv/vlc.h"
#include "tests/native/test_dv25_pictures.h"

namespace dv25_test {

// Scan position of frequency (h, v), at [v][h].
constexpr int kScanPosition[8][8] = {
    {0, 1, 5, 6, 14, 15, 27, 28},     {2, 4, 7, 13, 16, 26, 29, 42},
    {3, 8, 12, 17, 25, 30, 41, 43},   {9, 11, 18, 24, 31, 40, 44, 53},
    {10, 19, 23, 32, 39, 45, 52, 54}, {20, 22, 33, 38, 46, 51, 55, 60},
    {21, 34, 37, 47, 50, 56, 59, 61}, {35, 36, 48, 49, 57, 58, 62, 63}};

// The weight frequency (h, v) of the orthonormal DCT is multiplied by before quantisation.
inline double Weight(int h, int v) {
    const double pi = std::acos(-1.0);
    auto cs = [pi](int m) { return std::cos(m * pi / 16.0); };
    const double w[8] = {1.0,
                         cs(4) / (4.0 * cs(7) * cs(2)),
                         cs(4) / (2.0 * cs(6)),
                         1.0 / (2.0 * cs(5)),
                         7.0 / 8.0,
                         cs(4) / cs(3),
                         cs(4) / cs(2),
                         cs(4) / cs(1)};
    return h == 0 && v == 0 ? 0.25 : w[h] * w[v] / 2.0;
}

// Frequency u of the orthonormal 8-point DCT at sample x.
inline double Basis(int u, int x) {
    const double pi = std::acos(-1.0);
    return (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos(pi * u * (2 * x + 1) / 16);
}

// Reads the video of one frame as a decoder does: each block's codes from its own area, then
// from the free space its macroblock's finished blocks leave, then from what the segment's
// macroblocks leave. Codes are told by the encoder's short-code table and the two escapes.
class ExactLumaDecoder {
public:
    ExactLumaDecoder() {
        for (int run = 0; run <= dv25::kMaxRun; ++run) {
            for (int amplitude = 0; amplitude <= dv25::kMaxAmplitude; ++amplitude) {
                const dv25::ShortCode code = dv25::FindShortCode(run, amplitude);
                if (code.length != 0) codes_[{code.length, code.bits}] = {run, amplitude};
            }
        }
    }

    // The luma plane, top line first; empty when a code is not one of DV's.
    std::vector<uint8_t> Decode(System system, const std::vector<uint8_t>& frame) const {
        const int sequences = system == System::k525_60 ? 10 : 12;
        if (frame.size() != size_t(sequences) * dv25::kDifSequenceBytes) return {};
        std::vector<uint8_t> luma(size_t(kWidth) * dv25::PictureLines(system));
        for (int sequence = 0; sequence < sequences; ++sequence) {
            for (int segment = 0; segment < dv25::kSegmentsPerSequence; ++segment) {
                if (!DecodeSegment(system, frame, sequence, segment, luma)) return {};
            }
        }
        return luma;
    }

private:
    using Bits = std::vector<uint8_t>;  // one bit per element

    struct Symbol {
        int zeros, amplitude;  // zeros before the amplitude (0 for a run of zeros alone)
        bool negative, endOfBlock;
    };

    struct Block {
        int dc = 0, blockClass = 0, qno = 0;
        Bits pending;  // the bits of an unfinished code
        std::vector<Symbol> symbols;
        bool done = false;
    };

    static Bits BitsOf(const uint8_t* bytes, int from, int count) {
        Bits out(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            out[size_t(i)] = bytes[(from + i) / 8] >> (7 - (from + i) % 8) & 1;
        return out;
    }

    static int Field(const Bits& bits, size_t at, int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) value = value << 1 | bits[at + size_t(i)];
        return value;
    }

    // The length of the code at `at`, 0 when the bits end inside it, -1 when no code fits.
    int Read(const Bits& bits, size_t at, Symbol& symbol) const {
        constexpr int kEscapeBits = 7, kRunEscape = 0b1111110, kAmplitudeEscape = 0b1111111;
        uint32_t value = 0;
        for (int length = 1; length <= 16; ++length) {
            if (at + size_t(length) > bits.size()) return 0;
            value = value << 1 | bits[at + size_t(length) - 1];
            if (length == dv25::kEndOfBlockBits && value == dv25::kEndOfBlockCode) {
                symbol = {0, 0, false, true};
                return length;
            }
            if (length == kEscapeBits && (value == kRunEscape || value == kAmplitudeEscape)) {
                const bool run = value == kRunEscape;
                const int total = run ? kEscapeBits + 6 : kEscapeBits + 9;
                if (at + size_t(total) > bits.size()) return 0;
                symbol = run ? Symbol{Field(bits, at + 7, 6) + 1, 0, false, false}
                             : Symbol{0, Field(bits, at + 7, 8), bits[at + 15] != 0, false};
                return total;
            }
            const auto found = codes_.find({length, value});
            if (found == codes_.end()) continue;
            const auto [run, amplitude] = found->second;
            if (amplitude == 0) {
                symbol = {run + 1, 0, false, false};  // a run of zeros alone
                return length;
            }
            if (at + size_t(length) + 1 > bits.size()) return 0;
            symbol = {run, amplitude, bits[at + size_t(length)] != 0, false};
            return length + 1;
        }
        return -1;
    }

    // Reads codes of `block` from `bits` (its pending bits first) until its end of block or
    // the bits' end; returns how many of `bits` it used, -1 on a code that is not DV's.
    long Continue(Block& block, const Bits& more) const {
        Bits bits = block.pending;
        const size_t pending = bits.size();
        bits.insert(bits.end(), more.begin(), more.end());
        size_t at = 0;
        while (!block.done) {
            Symbol symbol;
            const int length = Read(bits, at, symbol);
            if (length < 0) return -1;
            if (length == 0) break;
            at += size_t(length);
            if (symbol.endOfBlock) {
                block.done = true;
            } else {
                block.symbols.push_back(symbol);
            }
        }
        block.pending.assign(bits.begin() + long(at), bits.end());
        if (!block.done) return long(more.size());
        block.pending.clear();
        return long(at) - long(pending);
    }

    // Gives the unfinished blocks, in order, the free bits; `left` gets what they leave. False
    // on a code that is not DV's.
    bool Share(Block* const* blocks, int count, const Bits& free, Bits& left) const {
        size_t used = 0;
        for (int i = 0; i < count; ++i) {
            if (blocks[i]->done) continue;
            const long n = Continue(*blocks[i], Bits(free.begin() + long(used), free.end()));
            if (n < 0) return false;
            used += size_t(n);
        }
        left.assign(free.begin() + long(used), free.end());
        return true;
    }

    bool DecodeSegment(System system, const std::vector<uint8_t>& frame, int sequence, int segment,
                       std::vector<uint8_t>& luma) const {
        Block blocks[dv25::kSegmentBlocks];
        Bits segmentFree;
        for (int m = 0; m < dv25::kMacroblocksPerSegment; ++m) {
            const uint8_t* macroblock =
                &frame[size_t(sequence) * dv25::kDifSequenceBytes +
                       size_t(dv25::VideoBlockPosition(dv25::SegmentVideoBlock(segment, m))) *
                           dv25::kDifBlockBytes +
                       3];
            Bits free;
            Block* own[6];
            for (int i = 0; i < 6; ++i) {
                Block& block = blocks[6 * m + i];
                own[i] = &block;
                const int at = dv25::AreaStartBit(i);
                const Bits header = BitsOf(macroblock, at, dv25::kBlockHeaderBits);
                block.dc = Field(header, 0, 9) - (header[0] ? 512 : 0);
                block.blockClass = Field(header, 10, 2);
                block.qno = macroblock[0] & 0x0F;
                const Bits area =
                    BitsOf(macroblock, at + dv25::kBlockHeaderBits, dv25::AreaAcBits(i));
                const long used = Continue(block, area);
                if (used < 0) return false;
                if (block.done) free.insert(free.end(), area.begin() + used, area.end());
            }
            Bits unused;
            if (!Share(own, 6, free, unused)) return false;
            segmentFree.insert(segmentFree.end(), unused.begin(), unused.end());
        }
        Block* all[dv25::kSegmentBlocks];
        for (int b = 0; b < dv25::kSegmentBlocks; ++b) all[b] = &blocks[b];
        Bits unused;
        if (!Share(all, dv25::kSegmentBlocks, segmentFree, unused)) return false;
        for (int m = 0; m < dv25::kMacroblocksPerSegment; ++m) {
            const dv25::MacroblockPlace place =
                dv25::SegmentMacroblocks(system, sequence, segment)[m];
            const bool strip = place.shape == dv25::MacroblockShape::kStrip;
            for (int i = 0; i < dv25::kLumaBlocks; ++i) {
                const int left = place.x + (strip ? 8 * i : 8 * (i % 2));
                const int top = place.y + (strip ? 0 : 8 * (i / 2));
                PutBlock(blocks[6 * m + i], left, top, luma);
            }
        }
        return true;
    }

    // The block rebuilt exactly at its place in the plane.
    static void PutBlock(const Block& block, int left, int top, std::vector<uint8_t>& luma) {
        double weighted[64] = {};
        weighted[0] = block.dc;
        const dv25::AreaShifts steps = dv25::StepShifts(block.qno, block.blockClass);
        int at = 1;
        for (const Symbol& symbol : block.symbols) {
            at += symbol.zeros;
            if (symbol.amplitude == 0 || at >= 64) continue;
            const int area = at <= 5 ? 0 : at <= 20 ? 1 : at <= 42 ? 2 : 3;
            weighted[at++] =
                (symbol.negative ? -1.0 : 1.0) * symbol.amplitude * double(1 << steps.shift[area]);
        }
        double rows[8][8] = {};  // rows[v][x]: the horizontal inverse of each vertical frequency
        for (int v = 0; v < 8; ++v) {
            for (int x = 0; x < 8; ++x) {
                for (int h = 0; h < 8; ++h) {
                    rows[v][x] += weighted[kScanPosition[v][h]] / Weight(h, v) * Basis(h, x);
                }
            }
        }
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                double sample = 128.0;
                for (int v = 0; v < 8; ++v) sample += rows[v][x] * Basis(v, y);
                luma[size_t(top + y) * kWidth + size_t(left + x)] = ClampByte(sample);
            }
        }
    }

    std::map<std::pair<int, uint32_t>, std::pair<int, int>> codes_;  // (length, bits) -> pair
};

}  // namespace dv25_test
