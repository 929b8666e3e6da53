#include "module/shell/preview_settings.h"

#include <new>

#include "module/device/firewire_out.h"

namespace {

// The record of the loaded module and the device object born with it.
PreviewSettings* g_settings = nullptr;
FireWire::FireWireOut* g_device = nullptr;

}  // namespace

PreviewSettings::PreviewSettings() {
    FireWire::FireWireOut* device = FireWire::CreateDeviceOutput();
    if (device == nullptr) throw std::bad_alloc();
    g_device = device;
}

StoredSettingValues StoredValuesOf(const PreviewSettings& settings) {
    return {settings.outputMode, settings.placement, settings.imageSize, settings.aspectRatio,
            settings.applyPixelAspect};
}

void WriteStoredValues(const StoredSettingValues& values, PreviewSettings& settings) {
    settings.outputMode = values.outputMode;
    settings.placement = values.placement;
    settings.imageSize = values.imageSize;
    settings.aspectRatio = values.aspectRatio;
    settings.applyPixelAspect = values.applyPixelAspect;
}

void CopyStoredFields(const PreviewSettings& from, PreviewSettings& to) {
    WriteStoredValues(StoredValuesOf(from), to);
}

// A constructor that throws has its memory released by the new-expression, so no record
// is kept.
PreviewSettings& GetPreviewSettings() {
    if (g_settings == nullptr) g_settings = new PreviewSettings();
    return *g_settings;
}

FireWire::FireWireOut& GetDeviceOutput() { return *g_device; }

void ReleaseSingletons() {
    if (g_settings == nullptr) return;
    delete g_device;
    g_device = nullptr;
    delete g_settings;
    g_settings = nullptr;
}

bool PreviewSettingsExist() { return g_settings != nullptr; }
