// Loading and storing the five stored fields through the host's descriptor registry.
#include "interface/host_interface.h"
#include "interface/preview_settings_contract.h"
#include "module/shell/fault.h"
#include "module/shell/host_suites.h"
#include "module/shell/plugin_globals.h"
#include "module/shell/preview_settings.h"
#include "module/shell/settings_rules.h"

namespace {

using FireWire::FireWireFault;
using host_api::ActionDescriptorSuite;
using host_api::Descriptor;
using host_api::DescriptorRegistrySuite;

constexpr uint8_t kPersistent = 1;

// A suite without an operation the module calls counts as missing: a null entry is never
// called.
template <typename... Operations>
void RequireOperations(Operations... operations) {
    if (((operations == nullptr) || ...)) throw FireWireFault{host_api::kResultMissingService};
}

void RequireBasicSuite(const PluginGlobals& globals) {
    const host_api::BasicSuite* basic = globals.paramBlock->basicSuite;
    if (basic == nullptr) throw FireWireFault{host_api::kResultMissingService};
    RequireOperations(basic->acquireSuite, basic->releaseSuite);
}

// The first item that cannot be read ends the load; the later ones stay unread.
void ReadStoredItems(const ActionDescriptorSuite& suite, Descriptor descriptor,
                     StoredSettingValues& values) {
    ThrowIfFailed(suite.getInteger(descriptor, kKeyOutputMode, &values.outputMode));
    ThrowIfFailed(suite.getInteger(descriptor, kKeyImageSize, &values.imageSize));
    ThrowIfFailed(suite.getInteger(descriptor, kKeyPlacement, &values.placement));
    ThrowIfFailed(suite.getBoolean(descriptor, kKeyAspectRatio, &values.aspectRatio));
    ThrowIfFailed(suite.getBoolean(descriptor, kKeyApplyPixelAspect, &values.applyPixelAspect));
}

void WriteStoredItems(const ActionDescriptorSuite& suite, Descriptor descriptor,
                      const StoredSettingValues& values) {
    ThrowIfFailed(suite.putInteger(descriptor, kKeyOutputMode, values.outputMode));
    ThrowIfFailed(suite.putInteger(descriptor, kKeyImageSize, values.imageSize));
    ThrowIfFailed(suite.putInteger(descriptor, kKeyPlacement, values.placement));
    ThrowIfFailed(suite.putBoolean(descriptor, kKeyAspectRatio, values.aspectRatio));
    ThrowIfFailed(suite.putBoolean(descriptor, kKeyApplyPixelAspect, values.applyPixelAspect));
}

// One exchange with the registry: both suites acquired, a descriptor for `exchange` to fill or
// read, then the descriptor freed and the suites released in that order whatever happened.
// Gives the failure's code, 0 for success.
template <typename Exchange>
int32_t RunRegistryExchange(PluginGlobals& globals, Exchange exchange) {
    int32_t code = 0;
    const host_api::BasicSuite* basic = globals.paramBlock->basicSuite;
    AcquiredSuite registrySuite(basic, host_api::kDescriptorRegistrySuiteName,
                                host_api::kDescriptorRegistrySuiteVersion);
    AcquiredSuite descriptorSuite(basic, host_api::kActionDescriptorSuiteName,
                                  host_api::kActionDescriptorSuiteVersion);
    OwnedDescriptor descriptor;
    try {
        RequireBasicSuite(globals);
        const auto& registry = registrySuite.Acquire<DescriptorRegistrySuite>();
        const auto& descriptors = descriptorSuite.Acquire<ActionDescriptorSuite>();
        exchange(registry, descriptors, descriptor);
    } catch (const FireWireFault& fault) {
        code = fault.code;
    }
    descriptor.Free();
    registrySuite.Release();
    descriptorSuite.Release();
    return code;
}

}  // namespace

int32_t LoadPreviewSettings(PluginGlobals& globals) {
    PreviewSettings& settings = GetPreviewSettings();
    StoredSettingValues values = StoredValuesOf(settings);
    const int32_t code = RunRegistryExchange(
        globals, [&values](const DescriptorRegistrySuite& registry,
                           const ActionDescriptorSuite& descriptors, OwnedDescriptor& descriptor) {
            RequireOperations(registry.getDescriptor, descriptors.free, descriptors.getInteger,
                              descriptors.getBoolean);
            ThrowIfFailed(
                registry.getDescriptor(kSettingsRegistryKey, descriptor.Receive(descriptors)));
            if (descriptor.get() == nullptr)
                values = kDefaultStoredValues;
            else
                ReadStoredItems(descriptors, descriptor.get(), values);
        });
    // After a failure the values are not used: the command ends and the record goes with it.
    WriteStoredValues(NormaliseStoredValues(values), settings);
    return code;
}

int32_t StorePreviewSettings(PluginGlobals& globals) {
    const StoredSettingValues values = StoredValuesOf(GetPreviewSettings());
    return RunRegistryExchange(
        globals, [&values](const DescriptorRegistrySuite& registry,
                           const ActionDescriptorSuite& descriptors, OwnedDescriptor& descriptor) {
            RequireOperations(registry.registerDescriptor, descriptors.make, descriptors.free,
                              descriptors.putInteger, descriptors.putBoolean);
            ThrowIfFailed(descriptors.make(descriptor.Receive(descriptors)));
            WriteStoredItems(descriptors, descriptor.get(), values);
            // The registry keeps its own copy, so the descriptor is freed right after.
            ThrowIfFailed(
                registry.registerDescriptor(kSettingsRegistryKey, descriptor.get(), kPersistent));
        });
}
