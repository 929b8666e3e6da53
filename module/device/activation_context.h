// The activation context of the module's own manifest (Common Controls 6), made by hand
// because mingw-w64 has no isolation-aware wrappers. Created once from manifest resource 2
// of the module and kept for the module's life; activated around the device library load
// and the preview dialog.
#pragma once

#include <windows.h>

// Activates the module's context for the life of the object.
class ScopedModuleActivation {
public:
    ScopedModuleActivation();
    ~ScopedModuleActivation();
    ScopedModuleActivation(const ScopedModuleActivation&) = delete;
    ScopedModuleActivation& operator=(const ScopedModuleActivation&) = delete;

    // False when no context could be made or activated.
    bool active() const { return active_; }

private:
    ULONG_PTR cookie_ = 0;
    bool active_ = false;
};
