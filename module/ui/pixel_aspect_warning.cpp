// The warning that the document's pixel aspect ratio does not suit the device setting.
#include <windows.h>

#include "module/shell/document_pixel_aspect.h"
#include "module/shell/plugin_globals.h"
#include "module/ui/pixel_aspect_rule.h"
#include "module/ui/preview_dialog_parts.h"

namespace {

void ShowWarning(const DialogControls& controls, int show) {
    ShowWindow(controls.warningIcon, show);
    ShowWindow(controls.warningText, show);
}

}  // namespace

// The document is asked again at every evaluation, and only while its ratio is applied.
bool PixelAspectMismatch(const PluginGlobals& globals, bool applyPixelAspect, int32_t outputMode,
                         int32_t aspectRatio) {
    double ratio = applyPixelAspect
                       ? pixel_aspect::FromFixedPoint(DocumentPixelAspect(*globals.paramBlock))
                       : pixel_aspect::kNotApplied;
    return pixel_aspect::RatiosDiffer(ratio,
                                      pixel_aspect::ExpectedPixelAspect(outputMode, aspectRatio));
}

// Without a device the icon and "No Device Connected" stay as the template shows them.
void UpdatePixelAspectWarning(const DialogControls& controls, const PluginGlobals& globals,
                              bool applyChecked, int32_t outputMode, int32_t aspectRatio) {
    if (PixelAspectMismatch(globals, applyChecked, outputMode, aspectRatio))
        ShowWarning(controls, SW_SHOW);
    else if (globals.deviceReady != 0)
        ShowWarning(controls, SW_HIDE);
}
