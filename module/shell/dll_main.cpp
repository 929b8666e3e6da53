// The module's DLL entry point. It runs under the loader lock, so at process attach it only
// records the module (its instance handle and the device library's path) and loads nothing;
// every other notification does nothing.
#include <windows.h>

#include "module/device/module_info.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) return CreateModuleInfo(instance) ? TRUE : FALSE;
    return TRUE;
}
