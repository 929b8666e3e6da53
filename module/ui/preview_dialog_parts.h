// The pieces of the preview dialog, shared by its files.
#pragma once

#include <windows.h>

#include <cstdint>

struct PluginGlobals;
struct PreviewSettings;

// The font of the warning and description texts: 8 points at a fixed 96 pixels per inch,
// whatever the screen, so that the long texts fit their boxes.
class DialogTextFont {
public:
    DialogTextFont() = default;
    ~DialogTextFont() { Delete(); }
    DialogTextFont(const DialogTextFont&) = delete;
    DialogTextFont& operator=(const DialogTextFont&) = delete;

    void Create();
    void Delete();
    // Null when the font could not be made; the controls then keep the template's font.
    HFONT handle() const { return font_; }

private:
    HFONT font_ = nullptr;
};

// What the open dialog works on. It lives with the run of the dialog and travels with its
// window, as the dialog's user data.
struct PreviewDialogState {
    PreviewDialogState(PluginGlobals& callGlobals, PreviewSettings& edited)
        : globals(callGlobals), settings(edited) {}

    PluginGlobals& globals;
    PreviewSettings& settings;
    DialogTextFont textFont;
    // The aspect ratio whose placements the placement box holds.
    int32_t aspectOnOffer = 0;
};

// The controls the dialog procedure works with, looked up at every call.
struct DialogControls {
    HWND dialog;
    HWND ok;
    HWND outputModeValue;
    HWND imageSize;
    HWND placement;
    HWND aspectRatio;
    HWND applyPixelAspect;
    HWND outputModeLabel;
    HWND aspectRatioLabel;
    HWND placementLabel;
    HWND imageSizeLabel;
    HWND warningIcon;
    HWND warningText;
    HWND description;
};

DialogControls FindDialogControls(HWND dialog);

void InitialisePreviewDialog(const DialogControls& controls, PreviewDialogState& state);
void ShowHoverDescription(const DialogControls& controls, HWND underCursor);
void RunDialogCommand(const DialogControls& controls, PreviewDialogState& state, int controlId,
                      int code);

void FillPlacementList(HWND placementBox, int32_t aspectRatio);
// The placement box is for unscaled pictures only.
void EnablePlacementFor(const DialogControls& controls, int32_t imageSize);
bool PixelAspectMismatch(const PluginGlobals& globals, bool applyPixelAspect, int32_t outputMode,
                         int32_t aspectRatio);
void UpdatePixelAspectWarning(const DialogControls& controls, const PluginGlobals& globals,
                              bool applyChecked, int32_t outputMode, int32_t aspectRatio);
void CenterDialog(HWND dialog);

// Combo box and check box state.
int32_t Selection(HWND box);
bool IsChecked(HWND checkBox);
