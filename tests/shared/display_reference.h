// The display output's picture worked out the plain way, in doubles, pixel by pixel: the
// oracle of the display scaling's tests natively and of the display window's under Wine.
// Inside the picture's area each display pixel samples the frame at its centre by linear
// interpolation across and down (down: the line under the centre alone, when each line is
// a whole number of rows), the edges held; black everywhere else.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "interface/device_library.h"

namespace display_reference {

struct PictureArea {
    int left, top, width, height;
};

// The colour, 0x00RRGGBB, of display pixel (x, y) for a frame of `lines` lines (bottom line
// stored first) shown in `area`.
inline uint32_t ExpectedPixel(const uint8_t* frame, int lines, const PictureArea& area,
                              bool wholeRows, int x, int y) {
    if (x < area.left || y < area.top || x >= area.left + area.width || y >= area.top + area.height)
        return 0;
    auto clamp = [](double v, double most) { return v < 0 ? 0 : v > most ? most : v; };
    const double across = clamp((x - area.left + 0.5) * device_api::kFrameWidth / area.width - 0.5,
                                device_api::kFrameWidth - 1);
    const double down = wholeRows
                            ? std::floor((y - area.top) * double(lines) / area.height)
                            : clamp((y - area.top + 0.5) * lines / area.height - 0.5, lines - 1);
    const int x0 = int(across), y0 = int(down);
    const int x1 = x0 + 1 < device_api::kFrameWidth ? x0 + 1 : x0;
    const int y1 = y0 + 1 < lines ? y0 + 1 : y0;
    const double fx = across - x0, fy = down - y0;
    auto at = [&](int column, int fromTop, int channel) {
        return double(frame[size_t(lines - 1 - fromTop) * device_api::kFrameLineBytes +
                            size_t(column) * 3 + size_t(channel)]);
    };
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {  // blue, green, red
        const double top = at(x0, y0, c) * (1 - fx) + at(x1, y0, c) * fx;
        const double bottom = at(x0, y1, c) * (1 - fx) + at(x1, y1, c) * fx;
        const double value = top * (1 - fy) + bottom * fy;
        pixel |= uint32_t(std::lround(value)) << (8 * c);
    }
    return pixel;
}

// The largest difference of one colour channel between two 0x00RRGGBB pixels.
inline int ChannelDistance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        most = d < 0 ? (-d > most ? -d : most) : (d > most ? d : most);
    }
    return most;
}

}  // namespace display_reference
