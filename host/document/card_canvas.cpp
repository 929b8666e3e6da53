/*
 * Draws a test card into two row-major buffers, one of colours and one of alpha. Shapes arrive in
 * display units and become pixel columns and rows by dividing x by the pixel aspect, so circles
 * stay round where pixels are not square. Outlines and text are built from filled rectangles,
 * while rings and the alpha fade measure each pixel centre's distance. Later drawing overwrites
 * earlier drawing without blending, so callers paint back to front.
 */
#include "host/document/card_canvas.h"

#include <algorithm>
#include <cmath>

#include "host/document/bitmap_font.h"

namespace stand_in {

namespace {
constexpr uint16_t kOpaque = 65535;
}

CardCanvas::CardCanvas(int32_t width, int32_t height, double pixelAspect)
    : width_(width),
      height_(height),
      pixelAspect_(pixelAspect),
      pixels_(size_t(width) * size_t(height), Colour{0, 0, 0}),
      alpha_(size_t(width) * size_t(height), kOpaque) {}

int32_t CardCanvas::PixelColumn(double displayX) const {
    // Rounding to the nearest pixel edge selects by centre: with square pixels 2.4 gives column 2,
    // whose centre is 2.5, and 2.6 gives 3. The result can equal width_, which suits an exclusive
    // right edge but is no valid index.
    return int32_t(std::lround(std::min(std::max(displayX / pixelAspect_, 0.0), double(width_))));
}

int32_t CardCanvas::PixelRow(double displayY) const {
    return int32_t(std::lround(std::min(std::max(displayY, 0.0), double(height_))));
}

void CardCanvas::Fill(const Colour& colour) { std::fill(pixels_.begin(), pixels_.end(), colour); }

void CardCanvas::FillRect(double x0, double y0, double x1, double y1, const Colour& colour) {
    int32_t left = PixelColumn(x0), right = PixelColumn(x1);
    int32_t top = PixelRow(y0), bottom = PixelRow(y1);
    // A span that rounds to nothing becomes one pixel; at the far edge of a 100-wide canvas,
    // 100..100 becomes 99..100.
    if (right <= left) {
        right = std::min(left + 1, width_);
        left = right - 1;
    }
    if (bottom <= top) {
        bottom = std::min(top + 1, height_);
        top = bottom - 1;
    }
    for (int32_t y = std::max(top, 0); y < bottom; ++y)
        for (int32_t x = std::max(left, 0); x < right; ++x) pixels_[Index(x, y)] = colour;
}

void CardCanvas::Outline(double x0, double y0, double x1, double y1, double thickness,
                         const Colour& colour) {
    FillRect(x0, y0, x1, y0 + thickness, colour);
    FillRect(x0, y1 - thickness, x1, y1, colour);
    FillRect(x0, y0, x0 + thickness, y1, colour);
    FillRect(x1 - thickness, y0, x1, y1, colour);
}

void CardCanvas::Ring(double cx, double cy, double radius, double thickness, const Colour& colour) {
    const double half = std::max(thickness, 1.0) / 2;
    const int32_t top = PixelRow(cy - radius - half - 1);
    const int32_t bottom = PixelRow(cy + radius + half + 1);
    for (int32_t y = top; y < bottom; ++y) {
        const double dy = y + 0.5 - cy;
        for (int32_t x = 0; x < width_; ++x) {
            const double dx = (x + 0.5) * pixelAspect_ - cx;
            // Half a pixel's width of slack keeps the ring unbroken where pixels are wide.
            const double slack = std::max(half, pixelAspect_ / 2);
            if (std::abs(std::hypot(dx, dy) - radius) <= slack) pixels_[Index(x, y)] = colour;
        }
    }
}

double CardCanvas::TextWidth(const std::string& text, double dot) {
    // The last glyph has no gap after it: two characters at dot 2 measure (2 * 6 - 1) * 2 = 22
    // units.
    return text.empty() ? 0.0 : (double(text.size()) * kGlyphAdvance - 1) * dot;
}

void CardCanvas::Text(double x, double y, double dot, const std::string& text,
                      const Colour& colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        const double left = x + double(i) * kGlyphAdvance * dot;
        for (int row = 0; row < kGlyphRows; ++row) {
            const uint8_t bits = GlyphRow(text[i], row);
            for (int column = 0; column < kGlyphColumns; ++column)
                if (bits & (1u << (kGlyphColumns - 1 - column)))
                    FillRect(left + column * dot, y + row * dot, left + (column + 1) * dot,
                             y + (row + 1) * dot, colour);
        }
    }
}

// Replaces the whole alpha plane and leaves colours alone. outer must exceed inner, as their
// difference is the divisor; with 10 and 20, a distance of 15 gives a share of 0.5, stored as
// 32768.
void CardCanvas::RadialAlpha(double inner, double outer) {
    const double cx = displayWidth() / 2, cy = height_ / 2.0;
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            const double distance = std::hypot((x + 0.5) * pixelAspect_ - cx, y + 0.5 - cy);
            const double share = std::min(std::max((outer - distance) / (outer - inner), 0.0), 1.0);
            alpha_[Index(x, y)] = uint16_t(std::lround(share * kOpaque));
        }
    }
}

}  // namespace stand_in
