#include "firewire/device/load_context.h"

#include <windows.h>

#include <vector>

#include "common/utf8_text.h"

namespace fwsim {

namespace {

struct LoadingContext {
    bool probed = false;
    bool active = false;          // a context was activated on the loading thread
    bool commonControls = false;  // it redirects comctl32.dll to the side-by-side assembly
    std::wstring manifest;        // where its root manifest came from
};

LoadingContext g_loading;

std::wstring RootManifestOf(HANDLE context) {
    SIZE_T needed = 0;
    QueryActCtxW(0, context, nullptr, ActivationContextDetailedInformation, nullptr, 0, &needed);
    if (needed < sizeof(ACTIVATION_CONTEXT_DETAILED_INFORMATION)) return std::wstring();
    std::vector<BYTE> buffer(needed);
    if (!QueryActCtxW(0, context, nullptr, ActivationContextDetailedInformation, buffer.data(),
                      buffer.size(), &needed))
        return std::wstring();
    auto info = reinterpret_cast<const ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(buffer.data());
    if (info->lpRootManifestPath == nullptr) return std::wstring();
    return std::wstring(info->lpRootManifestPath, info->ulRootManifestPathChars);
}

}  // namespace

void ProbeLoadingContext() {
    g_loading.probed = true;
    HANDLE context = nullptr;
    if (!GetCurrentActCtx(&context) || context == nullptr) return;
    g_loading.active = true;
    ACTCTX_SECTION_KEYED_DATA data{};
    data.cbSize = sizeof(data);
    g_loading.commonControls =
        FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                 L"comctl32.dll", &data) != FALSE;
    g_loading.manifest = RootManifestOf(context);
    ReleaseActCtx(context);
}

std::string DescribeLoadingContext() {
    if (!g_loading.probed) return "library: the loading context was not looked at";
    if (!g_loading.active) return "library: loaded with no activation context active";
    std::string line = g_loading.commonControls
                           ? "library: loaded inside an activation context with Common Controls 6"
                           : "library: loaded inside an activation context without Common Controls";
    if (!g_loading.manifest.empty()) line += " (manifest " + common::Utf8(g_loading.manifest) + ")";
    return line;
}

}  // namespace fwsim
