// When an export command is offered: the image modes its registration admits, either by the
// enabling expression "in (IMGWK_ImageMode, GrayScaleMode, ...)" or by the mode flags.
// Platform-free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace catalog {

// The image modes the host knows, by the names enabling expressions use. The numbers are the
// host's document image modes (the catalog asserts that they agree).
struct ImageModeName {
    std::string_view name;
    int32_t mode;
};
inline constexpr ImageModeName kImageModeNames[] = {
    {"GrayScaleMode", 1}, {"IndexedMode", 2}, {"RGBMode", 3},    {"CMYKMode", 4},
    {"LabMode", 9},       {"Gray16Mode", 10}, {"RGB48Mode", 11},
};

// The mode of a name; -1 for a name the host does not know.
constexpr int32_t ImageModeNamed(std::string_view name) {
    for (const ImageModeName& entry : kImageModeNames)
        if (entry.name == name) return entry.mode;
    return -1;
}

// The modes named by the expression, ascending; false and a reason for any other form or an
// unknown mode name.
bool EvaluateEnablingExpression(std::string_view expression, std::vector<int32_t>& modes,
                                std::string& reason);

// The mode flags: a 16-bit field, most significant bit first; the flag of mode m is
// 0x8000 >> m. Only modes the host knows count.
std::vector<int32_t> ModesFromFlags(uint16_t flags);

// "GrayScaleMode, IndexedMode, RGBMode" for the modes given.
std::string ModeNameList(const std::vector<int32_t>& modes);

}  // namespace catalog
