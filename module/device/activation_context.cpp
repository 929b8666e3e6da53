// The module's activation context: made once, on first need rather than under the loader
// lock, from manifest resource 2 of the module, and released when the module is unloaded.
#include "module/device/activation_context.h"

#include "module/device/module_info.h"
#include "module/resources/resource_ids.h"

namespace {

class ModuleActivationContext {
public:
    ModuleActivationContext() = default;
    ~ModuleActivationContext() {
        if (handle_ != INVALID_HANDLE_VALUE) ReleaseActCtx(handle_);
    }
    ModuleActivationContext(const ModuleActivationContext&) = delete;
    ModuleActivationContext& operator=(const ModuleActivationContext&) = delete;

    // INVALID_HANDLE_VALUE when the context could not be made; it is not tried again.
    HANDLE Get() {
        if (!tried_) {
            tried_ = true;
            handle_ = Create();
        }
        return handle_;
    }

private:
    static HANDLE Create() {
        ACTCTXW request{};
        request.cbSize = sizeof(request);
        request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.hModule = GetModuleInfo().instance;
        request.lpResourceName = MAKEINTRESOURCEW(MANIFEST_MODULE);
        return CreateActCtxW(&request);
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool tried_ = false;
};

ModuleActivationContext g_context;

}  // namespace

ScopedModuleActivation::ScopedModuleActivation() {
    HANDLE context = g_context.Get();
    if (context == INVALID_HANDLE_VALUE) return;
    active_ = ActivateActCtx(context, &cookie_) != FALSE;
}

ScopedModuleActivation::~ScopedModuleActivation() {
    if (active_) DeactivateActCtx(0, cookie_);
}
