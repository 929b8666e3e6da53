// Stands in for the preview dialog and the message boxes until they are built: the dialog
// counts as not shown, so nothing is sent from "Video Preview...", and the boxes show nothing.
#include "module/ui/user_interface.h"

bool RunPreviewDialog(PluginGlobals&, PreviewSettings&) { return false; }

void ShowNoDeviceMessage(const host_api::PlatformData*) {}

void ShowAboutBox(const host_api::AboutParamBlock&, HINSTANCE, int32_t) {}
