// The variable-length code of the AC coefficients: (run, amplitude) pairs, each followed by
// a sign bit, and the end-of-block code.
#pragma once

#include <cstdint>

namespace dv25 {

constexpr int kMaxAmplitude = 255;
constexpr int kMaxRun = 62;
constexpr uint32_t kEndOfBlockCode = 0b0110;
constexpr int kEndOfBlockBits = 4;

// Bits, sign included, to code `amplitude` (1..255) after `run` (0..62) zero coefficients.
int CodeLength(int run, int amplitude);

// The same lengths as one table, indexed run * 256 + amplitude, for the rate search.
const uint8_t* CodeLengthTable();

// The whole code of a pair: `bits` right-aligned with the sign bit, its last, zero (OR in 1
// for a negative amplitude), and the length the table above gives.
struct CodeWord {
    uint32_t bits;
    int length;
};

// The code words of every pair as one table, indexed run * 256 + amplitude, so that coding
// takes one look-up per pair for both the bits and their count.
const CodeWord* PairCodeTable();

// Writes the code of one pair MSB first through `put(bits, count)`, count <= 16 per call:
// how the code-word table is made.
template <typename Put>
void PutCode(int run, int amplitude, bool negative, Put&& put);

// Short code of (run, amplitude), or length 0 when the pair has none. The sign bit, if any,
// is not included.
struct ShortCode {
    uint16_t bits;
    uint8_t length;
};
ShortCode FindShortCode(int run, int amplitude);

template <typename Put>
void PutCode(int run, int amplitude, bool negative, Put&& put) {
    const uint32_t sign = negative ? 1u : 0u;
    const ShortCode direct = FindShortCode(run, amplitude);
    if (direct.length != 0) {
        put(uint32_t(direct.bits) << 1 | sign, direct.length + 1);
        return;
    }
    if (run > 0) {
        // A run with no code of its own: the zeros as a run-only code (amplitude 0 codes
        // run + 1 zeros), then the amplitude with run 0.
        const ShortCode zeros = FindShortCode(run - 1, 0);
        if (zeros.length != 0) {
            put(zeros.bits, zeros.length);
        } else {
            constexpr uint32_t kRunEscape = 0b1111110;
            put(kRunEscape << 6 | uint32_t(run - 1), 13);
        }
        PutCode(0, amplitude, negative, put);
        return;
    }
    constexpr uint32_t kAmplitudeEscape = 0b1111111;
    put(kAmplitudeEscape, 7);
    put(uint32_t(amplitude) << 1 | sign, 9);
}

}  // namespace dv25
