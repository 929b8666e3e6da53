// What the dialog's controls do when used.
#include <windows.h>

#include <cstdint>

#include "module/resources/resource_ids.h"
#include "module/shell/preview_settings.h"
#include "module/ui/preview_dialog_parts.h"

namespace {

constexpr int kConfirmed = IDOK;
constexpr int kCancelled = IDCANCEL;

// A box without a selection keeps the value the dialog opened with.
int32_t SelectionOr(HWND box, int32_t unchanged) {
    int32_t selected = Selection(box);
    return selected != CB_ERR ? selected : unchanged;
}

// Without a device OK is disabled; a command that still names it is not acted on.
void Confirm(const DialogControls& controls, PreviewSettings& settings) {
    if (!IsWindowEnabled(controls.ok)) return;
    settings.imageSize = SelectionOr(controls.imageSize, settings.imageSize);
    settings.placement = SelectionOr(controls.placement, settings.placement);
    settings.aspectRatio = uint8_t(SelectionOr(controls.aspectRatio, settings.aspectRatio));
    settings.applyPixelAspect = IsChecked(controls.applyPixelAspect) ? 1 : 0;
    EndDialog(controls.dialog, kConfirmed);
}

void ChangeAspectRatio(const DialogControls& controls, PreviewDialogState& state) {
    int32_t chosen = Selection(controls.aspectRatio);
    if (chosen == state.aspectOnOffer || chosen == CB_ERR) return;
    SendMessageA(controls.placement, CB_RESETCONTENT, 0, 0);
    FillPlacementList(controls.placement, chosen);
    SendMessageA(controls.placement, CB_SETCURSEL, 0, 0);
    state.aspectOnOffer = chosen;
    UpdatePixelAspectWarning(controls, state.globals, IsChecked(controls.applyPixelAspect),
                             state.settings.outputMode, chosen);
}

void ToggleApplyPixelAspect(const DialogControls& controls, const PreviewDialogState& state) {
    UpdatePixelAspectWarning(controls, state.globals, IsChecked(controls.applyPixelAspect),
                             state.settings.outputMode, state.aspectOnOffer);
}

}  // namespace

// Only these codes act: the check box and the combo boxes also report focus changes, double
// clicks, opening and closing.
void RunDialogCommand(const DialogControls& controls, PreviewDialogState& state, int controlId,
                      int code) {
    if (controlId == IDOK && code == BN_CLICKED) {
        Confirm(controls, state.settings);
    } else if (controlId == IDCANCEL && code == BN_CLICKED) {
        EndDialog(controls.dialog, kCancelled);
    } else if (controlId == IDC_APPLY_PIXEL_ASPECT && code == BN_CLICKED) {
        ToggleApplyPixelAspect(controls, state);
    } else if (controlId == IDC_ASPECT_RATIO && code == CBN_SELCHANGE) {
        ChangeAspectRatio(controls, state);
    } else if (controlId == IDC_IMAGE_SIZE && code == CBN_SELCHANGE) {
        EnablePlacementFor(controls, Selection(controls.imageSize));
    }
}
