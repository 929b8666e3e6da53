// The guides of the windows that show frames, drawn the same way on the monitor window and
// the display output: the safe-area outlines over the picture, and the copy of a frame with
// the pixels outside the legal range striped.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fwsim {

constexpr COLORREF kActionSafeColour = RGB(255, 255, 0);
constexpr COLORREF kTitleSafeColour = RGB(0, 255, 255);

// Outlines the action-safe and title-safe areas of the picture drawn at `picture`.
void DrawSafeAreas(HDC dc, const RECT& picture);

// The frame's lines × 2160 bytes in `picture`, striped where the range check asks for it;
// gives the number of pixels outside the legal range (0 without the check).
size_t CopyForShowing(const uint8_t* frame, int lines, bool rangeCheck,
                      std::vector<uint8_t>& picture);

// The log's note of a range check: " (N pixels outside the legal range)".
std::string RangeNote(size_t outside);

}  // namespace fwsim
