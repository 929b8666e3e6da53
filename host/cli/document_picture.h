// What the editor window draws of a document: its composite colours, on white where it is
// transparent, sampled down to a bounded size, and where that picture goes in the window: at
// the document's pixel aspect ratio, scaled to fit and centred. No platform calls.
#pragma once

#include <cstdint>
#include <vector>

#include "host/document/document.h"

namespace command_line {

// A 32-bit picture, blue, green, red and an unused byte per pixel, the top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// The picture of the document, at most `mostSide` pixels a side (sampled, not filtered: it
// is a view of the document, not a copy of it). Empty for an empty document.
Picture PictureOf(const stand_in::Document& document, int mostSide);

struct Placed {
    int left = 0, top = 0, width = 0, height = 0;
};

// Where a document of this size and pixel aspect ratio (16.16) is drawn in an area of this
// size: as large as fits with its shape kept, centred.
Placed FitInArea(int32_t width, int32_t height, int32_t pixelAspect, int areaWidth, int areaHeight);

}  // namespace command_line
