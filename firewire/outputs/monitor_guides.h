// What a video monitor draws over the picture for the people who make it: the action-safe
// and title-safe areas, and the pixels whose composite signal would leave the legal range.
// Only the device's monitor window uses them. Platform-free; nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace monitor_guides {

struct GuideRect {
    int left, top, right, bottom;  // right and bottom exclusive
};

// Television sets hide a varying border of the picture. Action is kept within the central
// 90 % of the width and height, titles within the central 80 %.
constexpr int kActionSafePercent = 90;
constexpr int kTitleSafePercent = 80;

// The central `percent` of `picture`, its margins rounded to the nearest pixel.
GuideRect SafeArea(const GuideRect& picture, int percent);

// True when the colour's composite signal, luma plus or minus the chroma amplitude with the
// 7.5 IRE set-up, would rise above 110 IRE or fall below -20 IRE: the usual bounds for
// broadcast-safe pictures. 75 % colour bars stay inside; fully saturated yellow, cyan, red
// and blue do not.
bool OutsideLegalRange(uint8_t red, uint8_t green, uint8_t blue);

// Copies a picture of 720 pixels of blue, green, red per line (bottom line first, `lines`
// lines) into `marked`, where every pixel outside the legal range is striped: diagonal
// stripes 4 pixels wide alternate between the pixel and kRangeMarkColour. Gives the number
// of pixels outside.
constexpr uint8_t kRangeMarkBlue = 255, kRangeMarkGreen = 0, kRangeMarkRed = 255;
size_t MarkOutOfRange(const uint8_t* picture, int lines, uint8_t* marked);

}  // namespace monitor_guides
