// The dialog's initialisation: its font, position and the controls filled from the record.
#include <windows.h>

#include "module/resources/resource_ids.h"
#include "module/shell/plugin_globals.h"
#include "module/shell/preview_settings.h"
#include "module/shell/settings_rules.h"
#include "module/ui/dialog_texts.h"
#include "module/ui/preview_dialog_parts.h"

namespace {

constexpr char kTextFontFace[] = "Tahoma";
constexpr int kTextFontPoints = 8;
constexpr int kFixedPixelsPerInch = 96;
constexpr int kPointsPerInch = 72;

void AddListEntry(HWND box, int32_t index) {
    // The text is a temporary that lives until SendMessageA returns. In a box that does not sort,
    // the order of these calls sets the positions Selection later reports.
    SendMessageA(box, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(LoadListText(LIST_DIALOG_ENTRIES, index).c_str()));
}

void Select(HWND box, int32_t position) { SendMessageA(box, CB_SETCURSEL, WPARAM(position), 0); }

// A font that could not be made leaves the template's font in place.
void GiveTextFont(HWND control, HFONT font) {
    if (font != nullptr) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// The settings as the dialog can show them: a stored value that is no position of its box is
// shown as the frame geometry already treats it, so every box has a selection.
StoredSettingValues ShownValues(const PreviewSettings& settings) {
    return NormaliseStoredValues(StoredValuesOf(settings));
}

void FillAspectRatioBox(HWND box, int32_t aspectRatio) {
    SendMessageA(box, CB_RESETCONTENT, 0, 0);
    // The position is the stored value: Confirm writes the selected position straight into the
    // record, so reordering these entries would change what saved settings mean.
    AddListEntry(box, ENTRY_STANDARD);
    AddListEntry(box, ENTRY_WIDESCREEN);
    Select(box, aspectRatio);
}

void FillImageSizeBox(HWND box, int32_t imageSize) {
    SendMessageA(box, CB_RESETCONTENT, 0, 0);
    // Position 1, scale to fit, is the value for which EnablePlacementFor disables the placement
    // box.
    AddListEntry(box, ENTRY_DO_NOT_SCALE);
    AddListEntry(box, ENTRY_SCALE_TO_FIT);
    Select(box, imageSize);
}

void ShowNoDeviceState(const DialogControls& controls) {
    const ListText noDevice = LoadListText(LIST_NO_DEVICE, ENTRY_NO_DEVICE);
    EnableWindow(controls.ok, FALSE);
    SetWindowTextA(controls.warningText, noDevice.c_str());
}

}  // namespace

void DialogTextFont::Create() {
    // Frees an earlier font first, so a repeated call does not leak its handle.
    Delete();
    LOGFONTA description{};
    // 8 points at 96 pixels per inch give 8 * 96 / 72 = 10.67, which MulDiv rounds to 11. The
    // minus sign asks for a character height of 11 pixels; a positive value would mean the cell
    // height, which includes internal leading.
    description.lfHeight = -MulDiv(kTextFontPoints, kFixedPixelsPerInch, kPointsPerInch);
    description.lfWeight = FW_NORMAL;
    description.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(description.lfFaceName, kTextFontFace, LF_FACESIZE);
    font_ = CreateFontIndirectA(&description);
}

void DialogTextFont::Delete() {
    if (font_ != nullptr) DeleteObject(font_);
    // Cleared because Delete runs at WM_DESTROY and again in the destructor, which must not delete
    // the same handle twice.
    font_ = nullptr;
}

int32_t Selection(HWND box) { return int32_t(SendMessageA(box, CB_GETCURSEL, 0, 0)); }

bool IsChecked(HWND checkBox) { return SendMessageA(checkBox, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Only appends, so callers empty the box first. The position is the stored placement, and its
// range depends on the ratio: 0 to 3 for the standard one, 0 to 1 for any other value.
void FillPlacementList(HWND placementBox, int32_t aspectRatio) {
    if (aspectRatio == kAspectStandard) {
        AddListEntry(placementBox, ENTRY_CENTER_4X3);
        AddListEntry(placementBox, ENTRY_CROP_4X3);
        AddListEntry(placementBox, ENTRY_LETTERBOX);
        AddListEntry(placementBox, ENTRY_CROP_14X9);
    } else {
        AddListEntry(placementBox, ENTRY_CENTER_16X9);
        AddListEntry(placementBox, ENTRY_PILLARBOX);
    }
}

void EnablePlacementFor(const DialogControls& controls, int32_t imageSize) {
    // A disabled box keeps its selection, so Confirm still stores a placement when the picture is
    // scaled.
    EnableWindow(controls.placement, imageSize != 1 ? TRUE : FALSE);
}

void InitialisePreviewDialog(const DialogControls& controls, PreviewDialogState& state) {
    const PreviewSettings& settings = state.settings;
    const StoredSettingValues shown = ShownValues(settings);

    state.textFont.Create();
    GiveTextFont(controls.warningText, state.textFont.handle());
    GiveTextFont(controls.description, state.textFont.handle());
    CenterDialog(controls.dialog);

    SetWindowTextA(controls.outputModeValue,
                   LoadMessageText(settings.outputMode == 0 ? IDS_NTSC : IDS_PAL).c_str());
    SetWindowTextA(controls.description, LoadListText(LIST_DESCRIPTIONS, DESC_GENERAL).c_str());

    FillAspectRatioBox(controls.aspectRatio, shown.aspectRatio);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so ChangeAspectRatio does not run during set-up; the
    // ratio on offer and its placements have to be set here.
    state.aspectOnOffer = shown.aspectRatio;
    SendMessageA(controls.placement, CB_RESETCONTENT, 0, 0);
    FillPlacementList(controls.placement, shown.aspectRatio);
    Select(controls.placement, shown.placement);
    FillImageSizeBox(controls.imageSize, shown.imageSize);
    EnablePlacementFor(controls, shown.imageSize);

    SendMessageA(controls.applyPixelAspect, BM_SETCHECK,
                 shown.applyPixelAspect != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    // Reads the state back from the check box, so it must come after BM_SETCHECK.
    UpdatePixelAspectWarning(controls, state.globals, IsChecked(controls.applyPixelAspect),
                             settings.outputMode, state.aspectOnOffer);
    if (state.globals.deviceReady == 0) ShowNoDeviceState(controls);
}
