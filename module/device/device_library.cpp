#include "module/device/device_library.h"

#include "module/device/activation_context.h"
#include "module/device/module_info.h"
#include "module/shell/plugin_globals.h"

HMODULE LoadDeviceLibrary(PluginGlobals& globals) {
    if (globals.deviceLibrary == nullptr) {
        const char* path = GetModuleInfo().libraryPath;
        // An empty path means the library could not be named safely; it counts as missing
        // rather than being searched for.
        if (path[0] != '\0') {
            // Loaded inside the module's context when it can be had, and without it otherwise:
            // the device works all the same, only windows of the library lose the themed
            // controls the context gives.
            ScopedModuleActivation activation;
            globals.deviceLibrary = LoadLibraryA(path);
        }
    }
    return globals.deviceLibrary;
}

FARPROC FindDeviceProcedure(PluginGlobals& globals, const char* name) {
    HMODULE library = LoadDeviceLibrary(globals);
    if (library == nullptr) return nullptr;
    return GetProcAddress(library, name);
}
