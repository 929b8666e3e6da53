// The warning that the document's pixel aspect ratio does not suit the device setting.
#include <windows.h>

#include "interface/host_interface.h"
#include "module/shell/plugin_globals.h"
#include "module/ui/pixel_aspect_rule.h"
#include "module/ui/preview_dialog_parts.h"

namespace {

// The document's ratio as 16.16; square pixels when the host has no answer or leaves the value
// alone.
int32_t DocumentPixelAspect(const PluginGlobals& globals) {
    int32_t ratio = host_api::kPixelAspectOne;
    const host_api::PropertyProcs* properties = globals.paramBlock->propertyProcs;
    if (properties == nullptr || properties->getProperty == nullptr) return ratio;
    properties->getProperty(host_api::kHostSignature, host_api::kPropPixelAspect, 0, &ratio,
                            nullptr);
    return ratio;
}

void ShowWarning(const DialogControls& controls, int show) {
    ShowWindow(controls.warningIcon, show);
    ShowWindow(controls.warningText, show);
}

}  // namespace

// The document is asked again at every evaluation, and only while its ratio is applied.
bool PixelAspectMismatch(const PluginGlobals& globals, bool applyPixelAspect, int32_t outputMode,
                         int32_t aspectRatio) {
    double ratio = applyPixelAspect ? pixel_aspect::FromFixedPoint(DocumentPixelAspect(globals))
                                    : pixel_aspect::kNotApplied;
    return pixel_aspect::RatiosDiffer(ratio,
                                      pixel_aspect::ExpectedPixelAspect(outputMode, aspectRatio));
}

// Without a device the icon and "No Device Connected" stay as the template shows them.
void UpdatePixelAspectWarning(const DialogControls& controls, bool applyChecked, int32_t outputMode,
                              int32_t aspectRatio) {
    const PluginGlobals& globals = *DialogState().globals;
    if (PixelAspectMismatch(globals, applyChecked, outputMode, aspectRatio))
        ShowWarning(controls, SW_SHOW);
    else if (globals.deviceReady != 0)
        ShowWarning(controls, SW_HIDE);
}
