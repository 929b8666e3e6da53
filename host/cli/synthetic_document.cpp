#include "host/cli/synthetic_document.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "host/document/test_card.h"

namespace stand_in {

namespace {

// The channel count covers the colour planes alone; transparency is kept apart from them.
struct ModeShape {
    host_api::ImageMode mode;
    int channels;
    int bits;
};

const std::map<std::string, ModeShape>& Modes() {
    static const std::map<std::string, ModeShape> modes = {
        {"gray", {host_api::kModeGrayscale, 1, 8}},  {"gray16", {host_api::kModeGray16, 1, 16}},
        {"indexed", {host_api::kModeIndexed, 1, 8}}, {"rgb", {host_api::kModeRGB, 3, 8}},
        {"rgb48", {host_api::kModeRGB48, 3, 16}},    {"cmyk", {host_api::kModeCMYK, 4, 8}},
        {"lab", {host_api::kModeLab, 3, 8}},
    };
    return modes;
}

// The seven bars of a test card, from white to blue.
constexpr uint8_t kBars[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                 {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};

// Digits only, so that no sign, blank or base changes the number, and at most eighteen, which
// any 64-bit number holds; a side beyond the host's limit is read, for the limit to name it.
bool ParseSide(const std::string& text, int64_t& side) {
    constexpr size_t kMostDigits = 18;
    if (text.empty() || text.size() > kMostDigits ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    side = 0;
    for (char c : text) side = side * 10 + (c - '0');
    return true;
}

struct NamedAspect {
    const char* name;
    int32_t ratio;
};
constexpr NamedAspect kNamedAspects[] = {
    {"square", host_api::kPixelAspectOne},
    {"ntsc", kNtscPixelAspect},
    {"pal", kPalPixelAspect},
    {"ntsc-wide", kNtscWidePixelAspect},
    {"pal-wide", kPalWidePixelAspect},
};

// Digits with at most one decimal point and at least one digit, read exactly.
bool ReadDecimal(const std::string& text, double& value) {
    constexpr size_t kLongestText = 16;
    if (text.empty() || text.size() > kLongestText) return false;
    if (text.find_first_not_of("0123456789.") != std::string::npos) return false;
    const size_t point = text.find('.');
    if (point != std::string::npos && text.find('.', point + 1) != std::string::npos) return false;
    if (text == ".") return false;
    value = std::strtod(text.c_str(), nullptr);
    return true;
}

// Bars come from x and the ramp from y: at a width of 700, x = 350 falls in bar 3. In rgb the
// first bar is 191 / 2 = 95 at the top and 95 + 127 = 222 at the bottom. The products are 64-bit
// so that large sides do not overflow, and a height of 1 does not divide by zero. The fourth CMYK
// channel repeats the first, as 3 % 3 is 0.
uint16_t Sample(const ModeShape& shape, const Document& doc, int channel, int32_t x, int32_t y) {
    const int bar = int(int64_t(x) * 7 / doc.width);
    const int ramp = int(int64_t(y) * 255 / std::max(1, doc.height - 1));
    int value = 0;
    if (shape.mode == host_api::kModeIndexed)
        value = bar;
    else if (shape.channels == 1)
        value = (kBars[bar][0] + kBars[bar][1] + kBars[bar][2]) / 3 / 2 + ramp / 2;
    else
        value = kBars[bar][channel % 3] / 2 + ramp / 2;
    // Times 257 stretches 8 bits to 16 exactly, 255 becoming 65535. An indexed sample is a palette
    // index and must not be scaled.
    return uint16_t(shape.bits == 16 && shape.mode != host_api::kModeIndexed ? value * 257 : value);
}

}  // namespace

bool ReadPixelAspect(const std::string& text, int32_t& pixelAspect) {
    for (const NamedAspect& named : kNamedAspects)
        if (text == named.name) {
            pixelAspect = named.ratio;
            return true;
        }
    double ratio = 0.0;
    if (!ReadDecimal(text, ratio) || ratio < kNarrowestPixelAspect || ratio > kWidestPixelAspect)
        return false;
    pixelAspect = int32_t(std::lround(ratio * host_api::kPixelAspectOne));
    return true;
}

std::string PixelAspectForms() {
    std::string names;
    for (const NamedAspect& named : kNamedAspects)
        names += std::string(names.empty() ? "" : ", ") + named.name;
    return "a number from 0.1 to 10 or one of " + names;
}

// A path such as C:\card.png has a colon too, but "C" is no mode, so it is taken as a file name.
bool IsSyntheticDescription(const std::string& text) {
    const size_t colon = text.find(':');
    return colon != std::string::npos && Modes().count(text.substr(0, colon)) != 0;
}

bool MakeSyntheticDocument(const std::string& description, Document& doc, std::string& error) {
    error = "a document description is MODE:WIDTHxHEIGHT[+alpha][@ASPECT], not " + description;
    const size_t colon = description.find(':');
    if (colon == std::string::npos || !Modes().count(description.substr(0, colon))) return false;
    const ModeShape shape = Modes().at(description.substr(0, colon));
    std::string rest = description.substr(colon + 1);

    int32_t aspect = host_api::kPixelAspectOne;
    const size_t at = rest.find('@');
    if (at != std::string::npos) {
        if (!ReadPixelAspect(rest.substr(at + 1), aspect)) {
            error = "the pixel aspect ratio after @ in " + description + " is not " +
                    PixelAspectForms();
            return false;
        }
        rest.erase(at);
    }
    const std::string alphaSuffix = "+alpha";
    const bool alpha =
        rest.size() > alphaSuffix.size() &&
        rest.compare(rest.size() - alphaSuffix.size(), alphaSuffix.size(), alphaSuffix) == 0;
    if (alpha) rest.erase(rest.size() - alphaSuffix.size());
    const size_t times = rest.find('x');
    int64_t sides[2] = {0, 0};
    if (times == std::string::npos || !ParseSide(rest.substr(0, times), sides[0]) ||
        !ParseSide(rest.substr(times + 1), sides[1]))
        return false;
    std::string sizeProblem = DocumentSizeProblem(sides[0], sides[1]);
    if (sides[0] == 0 || sides[1] == 0) sizeProblem = "it has no pixels (a side is at least 1)";
    if (!sizeProblem.empty()) {
        error = "the document " + description + " cannot be made: " + sizeProblem;
        return false;
    }
    const int32_t width = int32_t(sides[0]), height = int32_t(sides[1]);

    doc = Document{};
    doc.mode = shape.mode;
    doc.width = width;
    doc.height = height;
    doc.bitsPerSample = shape.bits;
    doc.pixelAspect = aspect;
    doc.composite.assign(shape.channels, std::vector<uint16_t>(size_t(width) * size_t(height)));
    for (int c = 0; c < shape.channels; ++c)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                doc.composite[c][size_t(y) * size_t(width) + size_t(x)] =
                    Sample(shape, doc, c, x, y);
    if (shape.mode == host_api::kModeIndexed)
        for (int bar = 0; bar < 7; ++bar)
            for (int c = 0; c < 3; ++c) doc.palette[c][bar] = kBars[bar][c];
    if (alpha) {
        const int maximum = shape.bits == 16 ? 65535 : 255;
        doc.transparency.resize(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                doc.transparency[size_t(y) * size_t(width) + size_t(x)] =
                    uint16_t(maximum - int64_t(y) * maximum / std::max(1, height - 1));
    }
    error.clear();
    return true;
}

}  // namespace stand_in
