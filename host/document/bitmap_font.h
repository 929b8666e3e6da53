// A 5 x 7 dot font for the test card's labels: digits, capital letters and a few signs.
#pragma once

#include <cstdint>

namespace stand_in {

constexpr int kGlyphColumns = 5;
constexpr int kGlyphRows = 7;
constexpr int kGlyphAdvance = kGlyphColumns + 1;

// Row r of the glyph, its leftmost dot in bit 4; characters without a glyph are blank.
uint8_t GlyphRow(char character, int row);

}  // namespace stand_in
