// The module's record of itself, made when the process attaches it. This runs under the
// loader lock, so it only allocates, asks for its own file name and builds a string.
#include "module/device/module_info.h"

#include <cstring>
#include <memory>
#include <new>

#include "interface/device_library.h"

namespace {

std::unique_ptr<ModuleInfo> g_moduleInfo;

// The library path is the module's directory followed by the library's file name. A name the
// system had to cut, one without a directory, or a directory too long for the whole path
// leaves the path empty: a shortened path could name some other file.
void ComposeLibraryPath(HINSTANCE instance, char (&libraryPath)[MAX_PATH]) {
    libraryPath[0] = '\0';
    char moduleName[MAX_PATH];
    DWORD length = GetModuleFileNameA(instance, moduleName, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    moduleName[length] = '\0';

    const char* lastBackslash = std::strrchr(moduleName, '\\');
    if (lastBackslash == nullptr) return;
    size_t directoryLength = static_cast<size_t>(lastBackslash - moduleName) + 1;
    constexpr size_t kFileNameLength = sizeof(device_api::kLibraryFileName) - 1;
    if (directoryLength + kFileNameLength + 1 > MAX_PATH) return;

    std::memcpy(libraryPath, moduleName, directoryLength);
    std::memcpy(libraryPath + directoryLength, device_api::kLibraryFileName,
                kFileNameLength + 1);
}

bool BuildModuleInfo(HINSTANCE instance) {
    g_moduleInfo.reset(new (std::nothrow) ModuleInfo{});
    if (!g_moduleInfo) return false;
    g_moduleInfo->instance = instance;
    ComposeLibraryPath(instance, g_moduleInfo->libraryPath);
    return true;
}

}  // namespace

ModuleInfo& GetModuleInfo() { return *g_moduleInfo; }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) return BuildModuleInfo(instance) ? TRUE : FALSE;
    return TRUE;
}
