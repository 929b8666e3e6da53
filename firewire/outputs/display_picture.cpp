/*
 * Places a frame on a canvas and scales it there with whole-number arithmetic. PlacePicture gives
 * the rectangle, MakeAxis turns its width and height into tables of source positions and weights,
 * and DrawPicture follows those tables pixel by pixel. The tables must come from the same area and
 * line count that are drawn, since DrawPicture checks no bounds.
 */
#include "firewire/outputs/display_picture.h"

#include <cstddef>

#include "interface/device_library.h"

namespace display_picture {

namespace {

constexpr uint32_t kBlack = 0;

// Two samples mixed by a weight in 256ths; the products stay exact for the second axis.
inline uint32_t Mix(uint32_t a, uint32_t b, int weight) {
    // The weights add up to 256, so 255 becomes at most 65,280 after one axis and 16,711,680 after
    // two, well within 32 bits.
    return a * uint32_t(kWeightOne - weight) + b * uint32_t(weight);
}

}  // namespace

// Starts from the full height and turns to the full width if that is too wide. For 4:3, 1920 ×
// 1080 gives 1440 × 1080 at 240,0, and 1280 × 1024 gives 1280 × 960 at 0,32.
Area FitArea(int width, int height, Aspect aspect) {
    int fittedWidth = height * aspect.width / aspect.height;
    int fittedHeight = height;
    if (fittedWidth > width) {
        fittedWidth = width;
        fittedHeight = width * aspect.height / aspect.width;
    }
    return {(width - fittedWidth) / 2, (height - fittedHeight) / 2, fittedWidth, fittedHeight};
}

Area PlacePicture(int width, int height, Aspect aspect, int lines, Scaling scaling) {
    if (scaling == Scaling::kWhole && lines > 0) {
        // The height sets the first try and the width may force fewer rows: 480 lines at 4:3 on
        // 1280 × 1440 try 3 rows (1920 wide, too much), then 2, which gives 1280 × 960 at 0,240.
        for (int rowsPerLine = height / lines; rowsPerLine >= 1; --rowsPerLine) {
            const int pictureHeight = rowsPerLine * lines;
            const int pictureWidth = pictureHeight * aspect.width / aspect.height;
            if (pictureWidth <= width)
                return {(width - pictureWidth) / 2, (height - pictureHeight) / 2, pictureWidth,
                        pictureHeight};
        }
    }
    return FitArea(width, height, aspect);
}

// The centre of target position i lies at source position ((2i + 1) source / target - 1) / 2;
// worked out in whole numbers over 2 × target, the weight rounded to the nearest 256th.
void MakeAxis(int source, int target, bool replicate, AxisStep* steps) {
    const int64_t span = 2 * int64_t(target);
    for (int i = 0; i < target; ++i) {
        AxisStep step;
        if (replicate) {
            step.first = int(int64_t(i) * source / target);
        } else {
            // With 4 samples over 8 positions, i = 1 gives position 4 of span 16: first 0, weight
            // 64, a quarter of the way to sample 1. At i = 0 it is negative, before the first
            // centre, and the step stays at sample 0.
            const int64_t position = (2 * int64_t(i) + 1) * source - target;
            if (position > 0) {
                step.first = int(position / span);
                step.weight = int(((position % span) * kWeightOne + target) / span);
                // Rounding can reach a full 256, which is the next sample alone; carrying it over
                // keeps each weight below 256.
                if (step.weight == kWeightOne) {
                    ++step.first;
                    step.weight = 0;
                }
            }
        }
        // The last sample has no neighbour. Weight 0 here is what keeps DrawPicture from reading
        // past the line or the frame.
        if (step.first >= source - 1) {
            step.first = source - 1;
            step.weight = 0;
        }
        steps[i] = step;
    }
}

void DrawPicture(const uint8_t* frame, int lines, const Area& area, const AxisStep* columns,
                 const AxisStep* rows, int canvasWidth, int canvasHeight, uint32_t* canvas) {
    for (int64_t i = 0; i < int64_t(canvasWidth) * canvasHeight; ++i) canvas[i] = kBlack;
    auto lineAt = [&](int fromTop) {
        return frame + size_t(lines - 1 - fromTop) * device_api::kFrameLineBytes;
    };
    for (int y = 0; y < area.height; ++y) {
        const AxisStep row = rows[y];
        const uint8_t* upper = lineAt(row.first);
        // Without a weight the same line serves twice, so the line after the last is never
        // touched; next does the same for columns.
        const uint8_t* lower = row.weight != 0 ? lineAt(row.first + 1) : upper;
        uint32_t* out = canvas + size_t(area.top + y) * canvasWidth + area.left;
        for (int x = 0; x < area.width; ++x) {
            const AxisStep column = columns[x];
            const int next = column.weight != 0 ? device_api::kBytesPerPixel : 0;
            const uint8_t* a = upper + column.first * device_api::kBytesPerPixel;
            const uint8_t* b = lower + column.first * device_api::kBytesPerPixel;
            uint32_t pixel = 0;
            for (int c = 0; c < 3; ++c) {
                const uint32_t top = Mix(a[c], a[c + next], column.weight);
                const uint32_t bottom = Mix(b[c], b[c + next], column.weight);
                // Two mixes leave the value scaled by 65,536; adding half of that before the shift
                // rounds to the nearest.
                const uint32_t value = (Mix(top, bottom, row.weight) + (1u << 15)) >> 16;
                pixel |= value << (8 * c);  // blue, green, red from the lowest byte up
            }
            out[x] = pixel;
        }
    }
}

}  // namespace display_picture
