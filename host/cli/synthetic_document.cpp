/*
 * Parses a one-line description and computes a picture from it, with no file involved. The mode is
 * looked up before the colon; then "@ASPECT" and "+alpha" are taken off the end in that order,
 * which leaves WIDTHxHEIGHT. The target document is replaced after the checks have passed, and
 * Sample then works out each composite value from its coordinates.
 */
#include "host/cli/synthetic_document.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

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

// The text must be used up to its end, so "64px" is refused, and side is left alone on failure.
bool ParseSide(const std::string& text, int32_t& side) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > kLargestDocumentSide) return false;
    side = int32_t(value);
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

// A path such as C:\card.png has a colon too, but "C" is no mode, so it is taken as a file name.
bool IsSyntheticDescription(const std::string& text) {
    const size_t colon = text.find(':');
    return colon != std::string::npos && Modes().count(text.substr(0, colon)) != 0;
}

bool MakeSyntheticDocument(const std::string& description, Document& doc, std::string& error) {
    // Set up front, so the plain failures below can return without a text of their own.
    error = "a document description is MODE:WIDTHxHEIGHT[+alpha][@ASPECT], not " + description;
    const size_t colon = description.find(':');
    if (colon == std::string::npos || !Modes().count(description.substr(0, colon))) return false;
    const ModeShape shape = Modes().at(description.substr(0, colon));
    std::string rest = description.substr(colon + 1);

    double aspect = 1.0;
    const size_t at = rest.find('@');
    if (at != std::string::npos) {
        char* end = nullptr;
        aspect = std::strtod(rest.c_str() + at + 1, &end);
        // With nothing after the @ the number reads as 0 and fails the range, and so does "nan",
        // for which both comparisons are false.
        if (*end == '\0' && aspect >= kNarrowestPixelAspect && aspect <= kWidestPixelAspect) {
            rest.erase(at);
        } else {
            error = "the pixel aspect ratio after @ in " + description +
                    " is not a number from 0.1 to 10";
            return false;
        }
    }
    const std::string alphaSuffix = "+alpha";
    const bool alpha =
        rest.size() > alphaSuffix.size() &&
        rest.compare(rest.size() - alphaSuffix.size(), alphaSuffix.size(), alphaSuffix) == 0;
    if (alpha) rest.erase(rest.size() - alphaSuffix.size());
    const size_t times = rest.find('x');
    int32_t width = 0, height = 0;
    if (times == std::string::npos || !ParseSide(rest.substr(0, times), width) ||
        !ParseSide(rest.substr(times + 1), height))
        return false;
    // Asked before the planes are allocated, so a refused size costs no memory.
    const std::string sizeProblem = DocumentSizeProblem(width, height);
    if (!sizeProblem.empty()) {
        error = "the document " + description + " cannot be made: " + sizeProblem;
        return false;
    }

    doc = Document{};
    doc.mode = shape.mode;
    doc.width = width;
    doc.height = height;
    doc.bitsPerSample = shape.bits;
    // The ratio is stored in units of kPixelAspectOne. Rounding matters because a decimal such as
    // 0.9 has no exact binary value and could be cut to one unit less.
    doc.pixelAspect = int32_t(std::lround(aspect * host_api::kPixelAspectOne));
    doc.composite.assign(shape.channels, std::vector<uint16_t>(size_t(width) * size_t(height)));
    for (int c = 0; c < shape.channels; ++c)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                doc.composite[c][size_t(y) * size_t(width) + size_t(x)] =
                    Sample(shape, doc, c, x, y);
    // Entries 0 to 6 match the indices Sample writes, one for each bar.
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
