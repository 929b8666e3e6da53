// Test cards generated in code: colour bars, a gray ramp, a grid of squares, a centred circle,
// the 4:3, 14:9 and 16:9 frame lines and the document's size written on it. Everything is
// drawn in display space with the document's pixel aspect ratio, so the circle and the grid
// squares show round and square only when the picture is shown with that ratio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/document/document.h"

namespace stand_in {

// Pixel aspect ratios (16.16) of the standard-definition frames.
constexpr int32_t kNtscPixelAspect = 58982;      // about 0.9: 720 x 480 shown at 4:3
constexpr int32_t kPalPixelAspect = 69905;       // about 1.0667: 720 x 576 shown at 4:3
constexpr int32_t kNtscWidePixelAspect = 78643;  // about 1.2: 720 x 480 shown at 16:9
constexpr int32_t kPalWidePixelAspect = 93207;   // about 1.4222: 720 x 576 shown at 16:9

struct TestCardRecipe {
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    host_api::ImageMode mode = host_api::kModeRGB;  // 1, 2, 3, 10 or 11
    int32_t pixelAspect = host_api::kPixelAspectOne;
    bool transparency = false;  // not for indexed documents, which have none
};

// The cards a user meets: 1920 x 1080 RGB, 720 x 480 and 720 x 576 with their video pixel
// aspect ratios (4:3 and 16:9), 16-bit RGB, gray, 16-bit gray, indexed, RGB with transparency.
const std::vector<TestCardRecipe>& StandardTestCards();

// Gives false when no standard card has that name.
bool FindTestCard(const std::string& name, TestCardRecipe& recipe);

// Any size of at least 16 x 16 in the five modes; throws std::invalid_argument otherwise.
Document MakeTestCard(const TestCardRecipe& recipe);

}  // namespace stand_in
