// The module's two exports and the selector dispatch behind them. No exception leaves here:
// this toolchain cannot unwind through the host's frames.
#include <cstdint>
#include <new>

#include "interface/host_interface.h"
#include "module/device/module_info.h"
#include "module/resources/resource_ids.h"
#include "module/shell/command_steps.h"
#include "module/shell/host_memory.h"
#include "module/shell/host_result.h"
#include "module/shell/plugin_globals.h"
#include "module/shell/preview_settings.h"
#include "module/shell/state_block.h"
#include "module/ui/user_interface.h"

namespace {

using host_api::ExportParamBlock;

void RunAbout(void* paramBlock, int16_t* result) {
    const auto& about = *static_cast<const host_api::AboutParamBlock*>(paramBlock);
    if (InitializePIExpressDialogs(about.basicSuite) != 0)
        *result = host_api::kResultMissingService;
    else
        ShowAboutBox(about, GetModuleInfo().instance, IDS_ABOUT_TEXT);
    DeinitializePIExpressDialogs(about.basicSuite);
}

void RunStepHandler(int16_t selector, PluginGlobals& globals) {
    switch (selector) {
        case host_api::kSelectorStart:
            DoStart(globals);
            break;
        case host_api::kSelectorContinue:
            DoContinue(globals);
            break;
        case host_api::kSelectorFinish:
            DoFinish(globals);
            break;
        case host_api::kSelectorPrepare:
            DoPrepare(globals);
            break;
        default:
            break;  // unknown selectors succeed without doing anything
    }
}

// The handler runs under its own guard so that the dialog support is torn down and the
// state block unlocked even when it throws.
void RunGuardedStep(int16_t selector, PluginGlobals& globals) {
    try {
        RunStepHandler(selector, globals);
    } catch (...) {
        SetHostResult(globals, host_api::kResultUnexpectedException);
    }
}

// False when no state block could be had; the call then ends without clean-up.
bool RunStep(int16_t selector, void* paramBlock, intptr_t* data, int16_t* result) {
    auto block = static_cast<ExportParamBlock*>(paramBlock);
    PluginGlobals* globals = AcquirePluginGlobals(result, block, block->handleProcs, data);
    if (globals == nullptr) {
        *result = host_api::kResultOutOfMemory;
        return false;
    }
    const host_api::BasicSuite* basic = globals->paramBlock->basicSuite;
    if (InitializePIExpressDialogs(basic) != 0)
        *result = host_api::kResultMissingService;
    else
        RunGuardedStep(selector, *globals);
    DeinitializePIExpressDialogs(basic);
    if (*data != 0) HandleUnlock(block->handleProcs, reinterpret_cast<void*>(*data));
    return true;
}

// Behind both exports: every selector, then the end of the command after any failure.
void Dispatch(int16_t selector, void* paramBlock, intptr_t* data, int16_t* result) {
    try {
        if (selector == host_api::kSelectorAbout) {
            RunAbout(paramBlock, result);
        } else if (!RunStep(selector, paramBlock, data, result)) {
            return;
        }
    } catch (...) {
        *result = host_api::kResultUnexpectedException;
    }
    if (!HostResultIsSuccess(*result)) ReleaseSingletons();
}

}  // namespace

extern "C" {

// "Video Preview...": the dialog is shown, even when "Send Video Preview to Device" cleared
// the flag on a record that outlived its command.
void HOSTAPI ENTRYPOINT1(int16_t selector, void* paramBlock, intptr_t* data, int16_t* result) {
    if (PreviewSettingsExist()) GetPreviewSettings().showDialog = 1;
    Dispatch(selector, paramBlock, data, result);
}

// "Send Video Preview to Device": sends with the settings last used, without the dialog, and
// has no about box.
void HOSTAPI ENTRYPOINT2(int16_t selector, void* paramBlock, intptr_t* data, int16_t* result) {
    try {
        GetPreviewSettings().showDialog = 0;
        if (selector != host_api::kSelectorAbout) Dispatch(selector, paramBlock, data, result);
    } catch (const std::bad_alloc&) {
        *result = host_api::kResultOutOfMemory;
    } catch (...) {
        *result = host_api::kResultUnexpectedException;
    }
}

}  // extern "C"
