#include "host/cli/document_source.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "host/cli/options.h"
#include "host/cli/synthetic_document.h"
#include "host/document/test_card.h"

namespace command_line {

namespace {

struct NamedAspect {
    const char* name;
    int32_t ratio;
};
constexpr NamedAspect kNamedAspects[] = {
    {"square", host_api::kPixelAspectOne},       {"ntsc", stand_in::kNtscPixelAspect},
    {"pal", stand_in::kPalPixelAspect},          {"ntsc-wide", stand_in::kNtscWidePixelAspect},
    {"pal-wide", stand_in::kPalWidePixelAspect},
};

bool OpenTestCard(const std::string& name, stand_in::Document& document, std::string& error) {
    stand_in::TestCardRecipe recipe;
    if (!stand_in::FindTestCard(name, recipe)) {
        error = "there is no test card \"" + name + "\" (imagewerk-host cards lists them)";
        return false;
    }
    document = stand_in::MakeTestCard(recipe);
    return true;
}

}  // namespace

bool OpenDocument(const std::wstring& source, stand_in::Document& document, std::string& error) {
    const std::string text = Utf8(source);
    // sizeof counts the closing zero, so 1 is taken off and the 5 characters of the prefix are
    // compared.
    if (text.compare(0, sizeof kCardPrefix - 1, kCardPrefix) == 0)
        return OpenTestCard(text.substr(sizeof kCardPrefix - 1), document, error);
    if (stand_in::IsSyntheticDescription(text))
        return stand_in::MakeSyntheticDocument(text, document, error);
    if (!stand_in::LoadDocumentFile(FullPath(source), document, error)) {
        error = "the document " + text + " cannot be opened: " + error;
        return false;
    }
    return true;
}

bool ParsePixelAspect(const std::string& text, int32_t& pixelAspect, std::string& error) {
    for (const NamedAspect& named : kNamedAspects)
        if (text == named.name) {
            pixelAspect = named.ratio;
            return true;
        }
    char* end = nullptr;
    const double ratio = std::strtod(text.c_str(), &end);
    // An empty text leaves end on its closing zero and would look fully read, so it has its own
    // test. The range tests are negated so that NaN, for which both comparisons are false, is
    // refused too.
    if (text.empty() || *end != '\0' || !(ratio >= stand_in::kNarrowestPixelAspect) ||
        !(ratio <= stand_in::kWidestPixelAspect)) {
        error = "the pixel aspect ratio \"" + text +
                "\" is not a number from 0.1 to 10 or one of square, ntsc, pal, ntsc-wide, "
                "pal-wide";
        return false;
    }
    // Rounds to the nearest 16.16 step: 0.9 * 65536 = 58982.4 becomes 58982, which
    // DescribeDocument prints as 0.9000. The range check above keeps the result well inside
    // int32_t.
    pixelAspect = int32_t(std::lround(ratio * host_api::kPixelAspectOne));
    return true;
}

std::string ModeName(int32_t mode) {
    switch (mode) {
        case host_api::kModeGrayscale:
            return "gray";
        case host_api::kModeIndexed:
            return "indexed";
        case host_api::kModeRGB:
            return "RGB";
        case host_api::kModeCMYK:
            return "CMYK";
        case host_api::kModeLab:
            return "Lab";
        case host_api::kModeGray16:
            return "16-bit gray";
        case host_api::kModeRGB48:
            return "48-bit RGB";
        default:
            return "mode " + std::to_string(mode);
    }
}

std::string DescribeDocument(const stand_in::Document& document) {
    char aspect[32];
    std::snprintf(aspect, sizeof aspect, "%.4f",
                  double(document.pixelAspect) / host_api::kPixelAspectOne);
    return ModeName(document.mode) + (document.hasTransparency() ? " with transparency " : " ") +
           std::to_string(document.width) + " x " + std::to_string(document.height) +
           ", pixel aspect " + aspect;
}

}  // namespace command_line
