#include "host/cli/document_source.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "common/existing_name.h"
#include "host/cli/options.h"
#include "host/cli/synthetic_document.h"
#include "host/document/test_card.h"

namespace command_line {

namespace {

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
    if (text.compare(0, sizeof kCardPrefix - 1, kCardPrefix) == 0)
        return OpenTestCard(text.substr(sizeof kCardPrefix - 1), document, error);
    if (stand_in::IsSyntheticDescription(text))
        return stand_in::MakeSyntheticDocument(text, document, error);
    // The user names files relative to where they stand; the host opens full paths.
    if (!stand_in::LoadDocumentFile(common::FullPath(source), document, error)) {
        error = "the document " + text + " cannot be opened: " + error;
        return false;
    }
    return true;
}

bool ParsePixelAspect(const std::string& text, int32_t& pixelAspect, std::string& error) {
    if (stand_in::ReadPixelAspect(text, pixelAspect)) return true;
    error = "the pixel aspect ratio \"" + text + "\" is not " + stand_in::PixelAspectForms();
    return false;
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
