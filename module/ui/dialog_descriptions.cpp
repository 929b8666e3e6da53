// The description box follows the mouse: each control names the text that explains it.
#include <windows.h>

#include "module/resources/resource_ids.h"
#include "module/ui/dialog_texts.h"
#include "module/ui/preview_dialog_parts.h"

namespace {

// The placement texts depend on the aspect ratio on show.
constexpr int32_t kPlacementDescription = 0;

struct HoverRow {
    HWND DialogControls::*control;
    int32_t description;
};

// Compared in this order; any other window of the dialog gives the general text.
constexpr HoverRow kHoverRows[] = {
    {&DialogControls::outputModeValue, DESC_OUTPUT_MODE},
    {&DialogControls::outputModeLabel, DESC_OUTPUT_MODE},
    {&DialogControls::aspectRatio, DESC_ASPECT_RATIO},
    {&DialogControls::aspectRatioLabel, DESC_ASPECT_RATIO},
    {&DialogControls::placement, kPlacementDescription},
    {&DialogControls::placementLabel, kPlacementDescription},
    {&DialogControls::imageSize, DESC_IMAGE_SIZE},
    {&DialogControls::imageSizeLabel, DESC_IMAGE_SIZE},
    {&DialogControls::applyPixelAspect, DESC_APPLY_PIXEL_ASPECT},
    {&DialogControls::warningText, DESC_WARNING},
};

int32_t PlacementDescription(const DialogControls& controls) {
    return Selection(controls.aspectRatio) == 0 ? DESC_PLACEMENT_4X3 : DESC_PLACEMENT_16X9;
}

int32_t DescriptionFor(const DialogControls& controls, HWND underCursor) {
    for (const HoverRow& row : kHoverRows) {
        HWND control = controls.*row.control;
        if (control == nullptr || control != underCursor) continue;
        return row.description == kPlacementDescription ? PlacementDescription(controls)
                                                        : row.description;
    }
    return DESC_GENERAL;
}

}  // namespace

void ShowHoverDescription(const DialogControls& controls, HWND underCursor) {
    SetWindowTextA(controls.description,
                   LoadListText(LIST_DESCRIPTIONS, DescriptionFor(controls, underCursor)).c_str());
}
