/*
 * Makes a small view of a document in two independent parts. PictureOf takes one document pixel
 * for each picture pixel, has ColourAt turn its samples into 8-bit RGB, and blends the result with
 * white. FitInArea works out where the picture is drawn. The pixel aspect ratio is applied only
 * there, so the picture itself keeps the proportions of the stored pixels.
 */
#include "host/cli/document_picture.h"

#include <algorithm>

namespace command_line {

namespace {

struct Rgb {
    int r, g, b;
};

// One pixel's colour, 0..255 per channel, from the composite samples at `at`.
Rgb ColourAt(const stand_in::Document& document, size_t at) {
    // Sixteen-bit samples keep their high byte, so 65535 becomes 255.
    const int shift = document.bitsPerSample == 16 ? 8 : 0;
    // A channel the document lacks reads as 0. The position itself is not checked, so the caller
    // must keep it inside the planes.
    auto sample = [&](size_t channel) {
        return channel < document.composite.size() ? int(document.composite[channel][at] >> shift)
                                                   : 0;
    };
    switch (document.mode) {
        case host_api::kModeIndexed: {
            // The mask keeps the palette index within 0..255.
            const int index = sample(0) & 0xFF;
            return {document.palette[0][index], document.palette[1][index],
                    document.palette[2][index]};
        }
        case host_api::kModeRGB:
        case host_api::kModeRGB48:
            return {sample(0), sample(1), sample(2)};
        case host_api::kModeCMYK: {
            // Ink: 0 none, 255 full.
            const int white = 255 - sample(3);
            // Black scales what the other ink leaves: with cyan 0 and black 128, white is 127 and
            // red is 255 * 127 / 255 = 127.
            return {(255 - sample(0)) * white / 255, (255 - sample(1)) * white / 255,
                    (255 - sample(2)) * white / 255};
        }
        default:  // gray, 16-bit gray, and Lab shown by its lightness
            return {sample(0), sample(0), sample(0)};
    }
}

}  // namespace

Picture PictureOf(const stand_in::Document& document, int mostSide) {
    Picture picture;
    // Leaving here also keeps the divisions below from dividing by zero.
    if (document.width <= 0 || document.height <= 0 || mostSide <= 0) return picture;
    const int64_t longest = std::max(document.width, document.height);
    // The smaller of limit and longest side means a picture is never enlarged. With a limit of
    // 1000, 4000 x 3000 becomes 1000 x 750, and 5000 x 1 keeps a height of 1 instead of 0.
    picture.width =
        int(std::max<int64_t>(1, document.width * std::min<int64_t>(mostSide, longest) / longest));
    picture.height =
        int(std::max<int64_t>(1, document.height * std::min<int64_t>(mostSide, longest) / longest));
    picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
    const int alphaShift = document.bitsPerSample == 16 ? 8 : 0;
    for (int y = 0; y < picture.height; ++y) {
        // Rounding down keeps the row inside the document: from 3000 rows to 750, the last row,
        // 749, reads row 2996.
        const int64_t sy = int64_t(y) * document.height / picture.height;
        for (int x = 0; x < picture.width; ++x) {
            const int64_t sx = int64_t(x) * document.width / picture.width;
            const size_t at = size_t(sy) * size_t(document.width) + size_t(sx);
            Rgb c = ColourAt(document, at);
            if (document.hasTransparency()) {
                // Here 255 is opaque and 0 shows pure white; a channel of 100 at alpha 128 gives
                // (12800 + 32385) / 255 = 177.
                const int alpha = int(document.transparency[at] >> alphaShift);
                c = {(c.r * alpha + 255 * (255 - alpha)) / 255,
                     (c.g * alpha + 255 * (255 - alpha)) / 255,
                     (c.b * alpha + 255 * (255 - alpha)) / 255};
            }
            picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)] =
                uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
        }
    }
    return picture;
}

Placed FitInArea(int32_t width, int32_t height, int32_t pixelAspect, int areaWidth,
                 int areaHeight) {
    Placed placed;
    if (width <= 0 || height <= 0 || pixelAspect <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return placed;
    // Only the width is stretched by the aspect ratio; the height stays in document pixels.
    const double shownWidth = double(width) * pixelAspect / host_api::kPixelAspectOne;
    // The tighter direction decides: 720 x 576 with square pixels in 1000 x 500 gets 500 / 576, so
    // it is drawn 625 x 500 at left 187, top 0.
    const double scale = std::min(areaWidth / shownWidth, areaHeight / double(height));
    placed.width = std::max(1, int(shownWidth * scale + 0.5));
    placed.height = std::max(1, int(height * scale + 0.5));
    placed.left = (areaWidth - placed.width) / 2;
    placed.top = (areaHeight - placed.height) / 2;
    return placed;
}

}  // namespace command_line
