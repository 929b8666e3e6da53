/*
 * Fills a test's temporary folder with the module, the chosen device library and, when its text is
 * given, the ini file. The module path is set only after each requested step has succeeded, so an
 * empty path tells the caller that staging failed.
 */
#include <gtest/gtest.h>

#include "tests/win32/support/test_support.h"

namespace test_support {

namespace {

constexpr wchar_t kModuleFile[] = L"VideoPreview.iwe";
constexpr wchar_t kDeviceFile[] = L"FireWire.dll";

bool CopyInto(const std::wstring& source, const std::wstring& target) {
    if (CopyFileW(source.c_str(), target.c_str(), FALSE)) return true;
    ADD_FAILURE() << "cannot copy " << Narrow(source) << " (error " << GetLastError()
                  << "); is it built?";
    return false;
}

std::wstring DeviceLibrarySource(const std::string& variant) {
    if (variant == kRegularDevice) return PluginsDirectory() + L"\\" + kDeviceFile;
    return PluginsDirectory() + L"\\variants\\" + Widen(variant) + L"\\" + kDeviceFile;
}

}  // namespace

StagedPlugins::StagedPlugins(const PluginFolderOptions& options) {
    const std::wstring module = dir_.File(kModuleFile);
    bool complete = CopyInto(PluginsDirectory() + L"\\" + kModuleFile, module);
    // The copy stands to the left of `&&`, so it is tried, and its own failure reported, even when
    // the module could not be copied.
    if (options.variant != kNoDevice)
        complete =
            CopyInto(DeviceLibrarySource(options.variant), dir_.File(kDeviceFile)) && complete;
    if (!options.deviceIni.empty() && !WriteTextFile(deviceIniPath(), options.deviceIni)) {
        ADD_FAILURE() << "cannot write " << Narrow(deviceIniPath());
        complete = false;
    }
    if (complete) modulePath_ = module;
}

}  // namespace test_support
