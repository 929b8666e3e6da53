#include "firewire/library/module_pin.h"

#include "firewire/library/library_files.h"

namespace fwsim {

ModulePin::ModulePin() {
    // Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT: one more reference, as
    // LoadLibrary would take.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(LibraryInstance()), &module_)) {
        module_ = nullptr;
    }
}

ModulePin::~ModulePin() {
    if (module_ != nullptr) FreeLibrary(module_);
}

}  // namespace fwsim
