// The one settings record of the loaded module and its persistence in the host's
// descriptor registry.
#pragma once

#include <cstdint>

#include "module/shell/settings_rules.h"

struct PluginGlobals;

namespace FireWire {
class FireWireOut;
}

struct PreviewSettings {
    PreviewSettings();  // creates the process-wide device object with the record

    int32_t outputMode = 0;        // 0 NTSC (480 lines), otherwise PAL (576 lines)
    int32_t placement = 0;         // position in the placement list of the aspect ratio
    int32_t imageSize = 0;         // 0 Do Not Scale, 1 Scale to Fit Within Frame
    uint8_t aspectRatio = 0;       // 0 Standard (4:3), 1 Widescreen (16:9)
    uint8_t applyPixelAspect = 1;  // apply the document's pixel aspect ratio
    uint8_t hasTransparency = 0;   // the last reading found a transparency channel
    uint8_t showDialog = 1;        // the Start step shows the preview dialog
};

// The five stored fields, copied out and back as one unit.
StoredSettingValues StoredValuesOf(const PreviewSettings& settings);
void WriteStoredValues(const StoredSettingValues& values, PreviewSettings& settings);
void CopyStoredFields(const PreviewSettings& from, PreviewSettings& to);

// The record, created (with the device object) on first use. May throw std::bad_alloc.
PreviewSettings& GetPreviewSettings();
// The device object born with the record; the record must exist.
FireWire::FireWireOut& GetDeviceOutput();
// Destroys the device object, then the record; nothing when there is no record.
void ReleaseSingletons();
bool PreviewSettingsExist();

// Both give a 32-bit code, 0 for success.
int32_t LoadPreviewSettings(PluginGlobals& globals);
int32_t StorePreviewSettings(PluginGlobals& globals);
