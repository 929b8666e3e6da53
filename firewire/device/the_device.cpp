#include <memory>
#include <string>

#include "common/utf8_text.h"
#include "firewire/device/device.h"
#include "firewire/device/directshow_device.h"
#include "firewire/device/load_context.h"
#include "firewire/device/simulated_device.h"
#include "firewire/device/variant.h"
#include "firewire/library/device_log.h"
#include "firewire/library/library_files.h"
#include "firewire/settings/settings_file.h"

namespace fwsim {

namespace {

DeviceSettings LoadSettings() {
    std::string text;
    std::string reason;
    std::wstring path = LibraryFolder() + common::Wide(kSettingsFileName).value_or(std::wstring());
    bool read = ReadSettingsFile(path, text, reason);
    SettingsReading reading = ReadDeviceSettings(read ? &text : nullptr, reason);
    for (const std::string& message : reading.messages) WriteLogLine(message);
    return reading.settings;
}

// Before the settings are read, so that what they have to say follows; each device names
// itself with its settings.
void LogLibraryStart() {
    std::string line = "library: the IEEE 1394 DV device library";
    if (*variant::kName != '\0') line += std::string(", test variant ") + variant::kName;
    WriteLogLine(line);
    WriteLogLine(DescribeLoadingContext());
}

std::unique_ptr<Device> MakeDevice() {
    LogLibraryStart();
    const DeviceSettings settings = LoadSettings();
    if (settings.kind == DeviceKind::kDirectShow)
        return std::make_unique<DirectShowDevice>(settings);
    return std::make_unique<SimulatedDevice>(settings);
}

}  // namespace

Device& TheDevice() {
    static const std::unique_ptr<Device> device = MakeDevice();
    return *device;
}

}  // namespace fwsim
