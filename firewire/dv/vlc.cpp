/*
 * Turns (run, amplitude) pairs into variable-length codes and gives their lengths. The short codes
 * are spread over a grid at compile time; a pair missing from it is split into a code for its
 * zeros and one for its amplitude, with escapes where either has no short code. kPairs holds the
 * result for every pair, worked out once during static initialisation, so that later look-ups only
 * index a table. ComputeLength and PutCode make the same choices separately and must change
 * together, or lengths and bits disagree.
 */
#include "firewire/dv/vlc.h"

namespace dv25 {
namespace {

struct TableEntry {
    uint8_t run;
    uint8_t amplitude;
    uint8_t length;  // without the sign bit
    // Right-aligned, so leading zeros show only through `length`: (0, 1) is 0b00 in 2 bits.
    uint16_t bits;
};

// The code table: run, amplitude, code length (sign bit not counted), code.
constexpr TableEntry kCodes[] = {
    {0, 1, 2, 0b00},
    {0, 2, 3, 0b010},
    {1, 1, 4, 0b0111},
    {0, 3, 4, 0b1000},
    {0, 4, 4, 0b1001},
    {2, 1, 5, 0b10100},
    {1, 2, 5, 0b10101},
    {0, 5, 5, 0b10110},
    {0, 6, 5, 0b10111},
    {3, 1, 6, 0b110000},
    {4, 1, 6, 0b110001},
    {0, 7, 6, 0b110010},
    {0, 8, 6, 0b110011},
    {5, 1, 7, 0b1101000},
    {6, 1, 7, 0b1101001},
    {2, 2, 7, 0b1101010},
    {1, 3, 7, 0b1101011},
    {1, 4, 7, 0b1101100},
    {0, 9, 7, 0b1101101},
    {0, 10, 7, 0b1101110},
    {0, 11, 7, 0b1101111},
    {7, 1, 8, 0b11100000},
    {8, 1, 8, 0b11100001},
    {9, 1, 8, 0b11100010},
    {10, 1, 8, 0b11100011},
    {3, 2, 8, 0b11100100},
    {4, 2, 8, 0b11100101},
    {2, 3, 8, 0b11100110},
    {1, 5, 8, 0b11100111},
    {1, 6, 8, 0b11101000},
    {1, 7, 8, 0b11101001},
    {0, 12, 8, 0b11101010},
    {0, 13, 8, 0b11101011},
    {0, 14, 8, 0b11101100},
    {0, 15, 8, 0b11101101},
    {0, 16, 8, 0b11101110},
    {0, 17, 8, 0b11101111},
    {11, 1, 9, 0b111100000},
    {12, 1, 9, 0b111100001},
    {13, 1, 9, 0b111100010},
    {14, 1, 9, 0b111100011},
    {5, 2, 9, 0b111100100},
    {6, 2, 9, 0b111100101},
    {3, 3, 9, 0b111100110},
    {4, 3, 9, 0b111100111},
    {2, 4, 9, 0b111101000},
    {2, 5, 9, 0b111101001},
    {1, 8, 9, 0b111101010},
    {0, 18, 9, 0b111101011},
    {0, 19, 9, 0b111101100},
    {0, 20, 9, 0b111101101},
    {0, 21, 9, 0b111101110},
    {0, 22, 9, 0b111101111},
    {5, 3, 10, 0b1111100000},
    {3, 4, 10, 0b1111100001},
    {3, 5, 10, 0b1111100010},
    {2, 6, 10, 0b1111100011},
    {1, 9, 10, 0b1111100100},
    {1, 10, 10, 0b1111100101},
    {1, 11, 10, 0b1111100110},
    {0, 0, 11, 0b11111001110},
    {1, 0, 11, 0b11111001111},
    {6, 3, 11, 0b11111010000},
    {4, 4, 11, 0b11111010001},
    {3, 6, 11, 0b11111010010},
    {1, 12, 11, 0b11111010011},
    {1, 13, 11, 0b11111010100},
    {1, 14, 11, 0b11111010101},
    {2, 0, 12, 0b111110101100},
    {3, 0, 12, 0b111110101101},
    {4, 0, 12, 0b111110101110},
    {5, 0, 12, 0b111110101111},
    {7, 2, 12, 0b111110110000},
    {8, 2, 12, 0b111110110001},
    {9, 2, 12, 0b111110110010},
    {10, 2, 12, 0b111110110011},
    {7, 3, 12, 0b111110110100},
    {8, 3, 12, 0b111110110101},
    {4, 5, 12, 0b111110110110},
    {3, 7, 12, 0b111110110111},
    {2, 7, 12, 0b111110111000},
    {2, 8, 12, 0b111110111001},
    {2, 9, 12, 0b111110111010},
    {2, 10, 12, 0b111110111011},
    {2, 11, 12, 0b111110111100},
    {1, 15, 12, 0b111110111101},
    {1, 16, 12, 0b111110111110},
    {1, 17, 12, 0b111110111111},
};

// Largest run and amplitude with short codes; everything else uses the split or escapes.
constexpr int kShortRuns = 15;
// Sizes, one past the largest values in kCodes (run 14, amplitude 22). An entry beyond them would
// index outside the grid, which stops the compilation.
constexpr int kShortAmplitudes = 23;
// A 7-bit prefix and 6 bits of run - 1; the amplitude escape is a 7-bit prefix, 8 bits of
// amplitude and the sign.
constexpr int kRunEscapeBits = 13;
constexpr int kAmplitudeEscapeBits = 16;

struct ShortCodeGrid {
    ShortCode code[kShortRuns][kShortAmplitudes];
};

constexpr ShortCodeGrid MakeGrid() {
    // Slots no entry fills keep length 0, which FindShortCode's callers read as "no short code".
    ShortCodeGrid grid{};
    for (const TableEntry& e : kCodes) grid.code[e.run][e.amplitude] = {e.bits, e.length};
    return grid;
}

constexpr ShortCodeGrid kGrid = MakeGrid();

// For example (5, 4) has no code of its own: five zeros take 12 bits and (0, 4) takes 4 + 1, so 17
// in all. The longest pairs, such as (7, 23), need both escapes: 13 + 16 = 29 bits.
int ComputeLength(int run, int amplitude) {
    const ShortCode direct = FindShortCode(run, amplitude);
    if (direct.length != 0) return direct.length + 1;
    // Ends the recursion, and keeps run - 1 below from becoming a negative index.
    if (run == 0) return kAmplitudeEscapeBits;
    const ShortCode zeros = FindShortCode(run - 1, 0);
    return (zeros.length != 0 ? zeros.length : kRunEscapeBits) + ComputeLength(0, amplitude);
}

// Lengths and code words of every pair, indexed run * 256 + amplitude.
struct PairTables {
    uint8_t length[(kMaxRun + 1) * 256];
    CodeWord code[(kMaxRun + 1) * 256];
};

PairTables MakePairTables() {
    PairTables tables{};
    for (int run = 0; run <= kMaxRun; ++run) {
        for (int amplitude = 1; amplitude <= kMaxAmplitude; ++amplitude) {
            const int index = run * 256 + amplitude;
            const int length = ComputeLength(run, amplitude);
            tables.length[index] = uint8_t(length);
            uint32_t bits = 0;
            // The pieces are joined MSB first, at most 29 bits, so they fit the 32-bit word.
            // Coding as positive leaves the last bit clear for the caller to OR the sign into.
            PutCode(run, amplitude, false,
                    [&bits](uint32_t value, int count) { bits = bits << count | value; });
            tables.code[index] = {bits, length};
        }
    }
    return tables;
}

// Filled at run time, unlike kGrid: a static initialiser in another source file could run before
// it and find zeros.
const PairTables kPairs = MakePairTables();

}  // namespace

ShortCode FindShortCode(int run, int amplitude) {
    if (run >= kShortRuns || amplitude >= kShortAmplitudes) return {0, 0};
    return kGrid.code[run][amplitude];
}

// Unchecked: an amplitude of 256 would read the next run's row, and amplitude 0 gives length 0.
int CodeLength(int run, int amplitude) { return kPairs.length[run * 256 + amplitude]; }

const uint8_t* CodeLengthTable() { return kPairs.length; }

const CodeWord* PairCodeTable() { return kPairs.code; }

}  // namespace dv25
