// What the Start and About steps show: the preview dialog and the two message boxes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "interface/host_interface.h"

struct PluginGlobals;
struct PreviewSettings;

// True when the user confirmed with OK and the working copy was edited.
bool RunPreviewDialog(PluginGlobals& globals, PreviewSettings& workingCopy);
void ShowNoDeviceMessage(const host_api::PlatformData* platform);
void ShowAboutBox(const host_api::AboutParamBlock& block, HINSTANCE instance, int32_t textId);
