// The preview dialog: its run inside the module's activation context and its procedure.
#include <windows.h>

#include "module/device/activation_context.h"
#include "module/device/module_info.h"
#include "module/resources/resource_ids.h"
#include "module/shell/plugin_globals.h"
#include "module/shell/preview_settings.h"
#include "module/ui/host_window.h"
#include "module/ui/preview_dialog_parts.h"
#include "module/ui/user_interface.h"

namespace {

constexpr INT_PTR kDialogConfirmed = IDOK;

// The run's state, which WM_INITDIALOG keeps as the dialog's user data; null before it.
PreviewDialogState* StateOf(HWND dialog) {
    return reinterpret_cast<PreviewDialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

INT_PTR HandleDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    PreviewDialogState* state = StateOf(dialog);
    if (state == nullptr) return FALSE;
    const DialogControls controls = FindDialogControls(dialog);
    switch (message) {
        case WM_INITDIALOG:
            InitialisePreviewDialog(controls, *state);
            return TRUE;
        case WM_SETCURSOR:
            ShowHoverDescription(controls, reinterpret_cast<HWND>(wParam));
            return TRUE;
        case WM_COMMAND:
            RunDialogCommand(controls, *state, LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_DESTROY:
            state->textFont.Delete();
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

}  // namespace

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
    ScopedModuleActivation activation;
    if (!activation.active()) return false;
    PreviewDialogState state(globals, workingCopy);
    INT_PTR ended = DialogBoxParamA(GetModuleInfo().instance, DIALOG_PREVIEW,
                                    HostWindow(globals.paramBlock->platform), PreviewDialogProc,
                                    reinterpret_cast<LPARAM>(&state));
    return ended == kDialogConfirmed;
}
