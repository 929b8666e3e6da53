// The drawing surface of a test card: 16-bit RGB and alpha per pixel, addressed in display
// space, where one unit is one row high and a pixel is `pixelAspect` units wide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stand_in {

struct Colour {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

inline bool operator==(const Colour& a, const Colour& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class CardCanvas {
public:
    CardCanvas(int32_t width, int32_t height, double pixelAspect);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    double displayWidth() const { return width_ * pixelAspect_; }

    const Colour& at(int32_t x, int32_t y) const { return pixels_[Index(x, y)]; }
    uint16_t alphaAt(int32_t x, int32_t y) const { return alpha_[Index(x, y)]; }

    void Fill(const Colour& colour);
    // The pixels whose centres lie in [x0, x1) x [y0, y1), and at least one pixel each way so
    // that thin lines never vanish.
    void FillRect(double x0, double y0, double x1, double y1, const Colour& colour);
    // An outline `thickness` units wide drawn inside the rectangle.
    void Outline(double x0, double y0, double x1, double y1, double thickness,
                 const Colour& colour);
    // Pixels whose centres lie within thickness / 2 of the circle.
    void Ring(double cx, double cy, double radius, double thickness, const Colour& colour);
    // Text in the dot font, each dot `dot` units square, with its top-left at (x, y).
    void Text(double x, double y, double dot, const std::string& text, const Colour& colour);
    static double TextWidth(const std::string& text, double dot);

    // Opaque within `inner` units of the centre, then fading to clear at `outer`.
    void RadialAlpha(double inner, double outer);

private:
    size_t Index(int32_t x, int32_t y) const { return size_t(y) * size_t(width_) + size_t(x); }
    int32_t PixelColumn(double displayX) const;
    int32_t PixelRow(double displayY) const;

    int32_t width_;
    int32_t height_;
    double pixelAspect_;
    std::vector<Colour> pixels_;
    std::vector<uint16_t> alpha_;
};

}  // namespace stand_in
