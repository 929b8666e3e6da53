// The preview dialog: its run inside the module's activation context and its procedure.
#include <windows.h>

#include "module/device/activation_context.h"
#include "module/device/module_info.h"
#include "module/resources/resource_ids.h"
#include "module/shell/plugin_globals.h"
#include "module/shell/preview_settings.h"
#include "module/ui/preview_dialog_parts.h"
#include "module/ui/user_interface.h"

namespace {

constexpr INT_PTR kDialogConfirmed = IDOK;

INT_PTR HandleDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const DialogControls controls = FindDialogControls(dialog);
    switch (message) {
        case WM_INITDIALOG:
            InitialisePreviewDialog(controls, lParam);
            return TRUE;
        case WM_SETCURSOR:
            ShowHoverDescription(controls, reinterpret_cast<HWND>(wParam));
            return TRUE;
        case WM_COMMAND:
            RunDialogCommand(controls, LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_DESTROY:
            DialogState().textFont.Delete();
            return TRUE;
        default:
            return FALSE;
    }
}

// No exception may reach the system's dialog manager: this toolchain cannot unwind through it.
INT_PTR CALLBACK PreviewDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return HandleDialogMessage(dialog, message, wParam, lParam);
    } catch (...) {
        return FALSE;
    }
}

HWND OwnerWindow(const PluginGlobals& globals) {
    const host_api::PlatformData* platform = globals.paramBlock->platform;
    return platform != nullptr ? platform->hostWindow : nullptr;
}

}  // namespace

PreviewDialogState& DialogState() {
    static PreviewDialogState state;
    return state;
}

DialogControls FindDialogControls(HWND dialog) {
    return {dialog,
            GetDlgItem(dialog, IDOK),
            GetDlgItem(dialog, IDC_OUTPUT_MODE_VALUE),
            GetDlgItem(dialog, IDC_IMAGE_SIZE),
            GetDlgItem(dialog, IDC_PLACEMENT),
            GetDlgItem(dialog, IDC_ASPECT_RATIO),
            GetDlgItem(dialog, IDC_APPLY_PIXEL_ASPECT),
            GetDlgItem(dialog, IDC_OUTPUT_MODE_LABEL),
            GetDlgItem(dialog, IDC_ASPECT_RATIO_LABEL),
            GetDlgItem(dialog, IDC_PLACEMENT_LABEL),
            GetDlgItem(dialog, IDC_IMAGE_SIZE_LABEL),
            GetDlgItem(dialog, IDC_WARNING_ICON),
            GetDlgItem(dialog, IDC_WARNING_TEXT),
            GetDlgItem(dialog, IDC_DESCRIPTION)};
}

// Without the module's context the dialog would get the old controls: it is not shown then.
bool RunPreviewDialog(PluginGlobals& globals, PreviewSettings& workingCopy) {
    DialogState().settings = &workingCopy;
    ScopedModuleActivation activation;
    if (!activation.active()) return false;
    INT_PTR ended = DialogBoxParamA(GetModuleInfo().instance, DIALOG_PREVIEW, OwnerWindow(globals),
                                    PreviewDialogProc, reinterpret_cast<LPARAM>(&globals));
    return ended == kDialogConfirmed;
}
