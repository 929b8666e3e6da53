// The module's record of itself, made when the process attaches it (see shell/dll_main.cpp).
// This runs under the loader lock, so it only allocates, asks for its own file name and builds
// a string.
#include "module/device/module_info.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "interface/device_library.h"
#include "module/device/module_path.h"

namespace {

std::unique_ptr<ModuleInfo> g_moduleInfo;

// The code page the file functions' ANSI names are in.
UINT FileNameCodePage() { return AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

// The ANSI code page stands in '?' or a look-alike letter ("a" for "\u0101") for what it
// cannot carry, so the ANSI name of the module may be the name of another file.
bool AnsiNameIsExact(HINSTANCE instance, const char* ansiName, DWORD ansiLength) {
    wchar_t wideName[MAX_PATH];
    DWORD wideLength = GetModuleFileNameW(instance, wideName, MAX_PATH);
    if (wideLength == 0 || wideLength >= MAX_PATH) return false;
    wchar_t readBack[MAX_PATH];
    const UINT codePage = FileNameCodePage();
    int readLength = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, ansiName,
                                         static_cast<int>(ansiLength), readBack, MAX_PATH);
    return readLength == static_cast<int>(wideLength) &&
           std::wmemcmp(readBack, wideName, wideLength) == 0;
}

// The library path is the module's directory followed by the library's file name. A name the
// system had to cut or could not carry exactly, one without a directory, or a directory too
// long for the whole path leaves the path empty: such a path could name some other file.
void ComposeLibraryPath(HINSTANCE instance, char (&libraryPath)[MAX_PATH]) {
    libraryPath[0] = '\0';
    char moduleName[MAX_PATH];
    DWORD length = GetModuleFileNameA(instance, moduleName, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    moduleName[length] = '\0';
    if (!AnsiNameIsExact(instance, moduleName, length)) return;

    const UINT codePage = FileNameCodePage();
    const size_t directoryLength = DirectoryLength(moduleName, length, [codePage](unsigned char b) {
        return IsDBCSLeadByteEx(codePage, b) != FALSE;
    });
    if (directoryLength == 0) return;
    constexpr size_t kFileNameLength = sizeof(device_api::kLibraryFileName) - 1;
    if (directoryLength + kFileNameLength + 1 > MAX_PATH) return;

    std::memcpy(libraryPath, moduleName, directoryLength);
    std::memcpy(libraryPath + directoryLength, device_api::kLibraryFileName, kFileNameLength + 1);
}

}  // namespace

bool CreateModuleInfo(HINSTANCE instance) {
    g_moduleInfo.reset(new (std::nothrow) ModuleInfo{});
    if (!g_moduleInfo) return false;
    g_moduleInfo->instance = instance;
    ComposeLibraryPath(instance, g_moduleInfo->libraryPath);
    return true;
}

ModuleInfo& GetModuleInfo() { return *g_moduleInfo; }
