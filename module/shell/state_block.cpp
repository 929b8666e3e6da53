/*
 * Finds or creates the state block and ties it to the current call's result and parameter block. A
 * non-zero data word is the handle of an existing block; zero leads to a new one, whose handle is
 * stored there once it is set up. A null return means no block could be had, and the result is
 * then left unwritten.
 */
#include "module/shell/state_block.h"

#include <new>

#include "module/shell/host_memory.h"
#include "module/shell/preview_settings.h"

namespace {

constexpr uint8_t kLockStateBlock = 1;

void BindToCall(PluginGlobals& globals, int16_t* result, host_api::ExportParamBlock* paramBlock) {
    globals.result = result;
    *result = host_api::kResultOk;
    globals.paramBlock = paramBlock;
}

}  // namespace

PluginGlobals* AcquirePluginGlobals(int16_t* result, host_api::ExportParamBlock* paramBlock,
                                    const host_api::HandleProcs* handleService, intptr_t* data) {
    if (*data != 0) {
        void* found = HandleLock(handleService, reinterpret_cast<void*>(*data), kLockStateBlock);
        if (found == nullptr) return nullptr;
        auto globals = static_cast<PluginGlobals*>(found);
        BindToCall(*globals, result, paramBlock);
        return globals;
    }

    void* handle = HandleNew(handleService, sizeof(PluginGlobals));
    if (handle == nullptr) return nullptr;
    void* memory = HandleLock(handleService, handle, kLockStateBlock);
    if (memory == nullptr) {
        HandleDispose(handleService, handle);
        return nullptr;
    }
    auto globals = new (memory) PluginGlobals{};
    // Must precede InitPluginGlobals, which may write a failure through the result pointer;
    // binding afterwards would reset that code to success.
    BindToCall(*globals, result, paramBlock);
    InitPluginGlobals(*globals);
    *data = reinterpret_cast<intptr_t>(handle);
    return globals;
}

void InitPluginGlobals(PluginGlobals& globals) {
    globals.deviceReady = 1;
    try {
        GetPreviewSettings();
    } catch (const std::bad_alloc&) {
        // The block is still kept and returned, so this failure shows only in the host result.
        SetHostResult(globals, host_api::kResultOutOfMemory);
    }
}
