#include "firewire/outputs/monitor_guides.h"

#include <cmath>

#include "interface/device_library.h"

namespace monitor_guides {
namespace {

constexpr double kSetupIre = 7.5;
constexpr double kHighestIre = 110.0;
constexpr double kLowestIre = -20.0;
constexpr int kStripeWidth = 4;

int Margin(int length, int percent) { return (length * (100 - percent) + 100) / 200; }

bool OnStripe(int x, int y) { return (x + y) / kStripeWidth % 2 == 0; }

}  // namespace

GuideRect SafeArea(const GuideRect& picture, int percent) {
    const int marginX = Margin(picture.right - picture.left, percent);
    const int marginY = Margin(picture.bottom - picture.top, percent);
    return {picture.left + marginX, picture.top + marginY, picture.right - marginX,
            picture.bottom - marginY};
}

// The NTSC encoder's colour-difference scaling: U = 0.492111 (B' - Y'), V = 0.877283 (R' - Y').
bool OutsideLegalRange(uint8_t red, uint8_t green, uint8_t blue) {
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    const double u = 0.492111 * (b - y), v = 0.877283 * (r - y);
    const double chroma = std::sqrt(u * u + v * v);
    const double scale = 100.0 - kSetupIre;
    const double peak = kSetupIre + scale * (y + chroma);
    const double trough = kSetupIre + scale * (y - chroma);
    return peak > kHighestIre || trough < kLowestIre;
}

size_t MarkOutOfRange(const uint8_t* picture, int lines, uint8_t* marked) {
    size_t outside = 0;
    for (int stored = 0; stored < lines; ++stored) {
        const int y = lines - 1 - stored;  // picture line, top first, so stripes run alike
        const uint8_t* in = picture + size_t(stored) * device_api::kFrameLineBytes;
        uint8_t* out = marked + size_t(stored) * device_api::kFrameLineBytes;
        for (int x = 0; x < device_api::kFrameWidth;
             ++x, in += device_api::kBytesPerPixel, out += device_api::kBytesPerPixel) {
            const bool illegal = OutsideLegalRange(in[2], in[1], in[0]);
            outside += illegal ? 1 : 0;
            const bool mark = illegal && OnStripe(x, y);
            out[0] = mark ? kRangeMarkBlue : in[0];
            out[1] = mark ? kRangeMarkGreen : in[1];
            out[2] = mark ? kRangeMarkRed : in[2];
        }
    }
    return outside;
}

}  // namespace monitor_guides
