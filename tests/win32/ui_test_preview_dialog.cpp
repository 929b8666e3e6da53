// "Video Preview..." in a real window: what the dialog shows on opening, the description that
// follows the real cursor, the boxes as a person uses them, and how each way of closing it
// ends the command: what is stored and what reaches the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module/resources/default_texts.h"
#include "tests/win32/ui_driver.h"

namespace {

using test_support::SaveScreenshot;
using test_support::TestBench;
using test_support::Widen;
using ui_test::Checked;
using ui_test::ControlText;
using ui_test::Enabled;
using ui_test::Entries;
using ui_test::PreferencesWith;
using ui_test::RunWithDialog;
using ui_test::Selection;
using ui_test::Visible;

const std::vector<std::wstring> kAspectEntries = {L"Standard (4:3)", L"Widescreen (16:9)"};
// The placement box has one of two lists, chosen by the aspect ratio. An index means something
// different in each: 1 is Crop to 4:3 here and Pillarbox in the widescreen list.
const std::vector<std::wstring> kStandardPlacements = {L"Center", L"Crop to 4:3", L"Letterbox",
                                                       L"Crop to 14:9/Letterbox"};
const std::vector<std::wstring> kWidescreenPlacements = {L"Center", L"Pillarbox"};
const std::vector<std::wstring> kImageSizes = {L"Do Not Scale", L"Scale to Fit Within Frame"};

// Everything a person sees of the dialog's controls at one moment.
struct DialogView {
    std::wstring outputMode, description, warningText;
    std::vector<std::wstring> aspectEntries, placementEntries, imageSizeEntries;
    // -2 is neither an entry's index nor CB_ERR, which is -1, so a view that was never filled in
    // cannot pass for a box without a selection.
    int aspect = -2, placement = -2, imageSize = -2;
    bool applyChecked = false, okEnabled = false, placementEnabled = false;
    bool iconVisible = false, warningVisible = false;
};

DialogView Look(HWND dialog) {
    DialogView v;
    v.outputMode = ControlText(dialog, IDC_OUTPUT_MODE_VALUE);
    v.description = ControlText(dialog, IDC_DESCRIPTION);
    v.warningText = ControlText(dialog, IDC_WARNING_TEXT);
    v.aspectEntries = Entries(dialog, IDC_ASPECT_RATIO);
    v.placementEntries = Entries(dialog, IDC_PLACEMENT);
    v.imageSizeEntries = Entries(dialog, IDC_IMAGE_SIZE);
    v.aspect = Selection(dialog, IDC_ASPECT_RATIO);
    v.placement = Selection(dialog, IDC_PLACEMENT);
    v.imageSize = Selection(dialog, IDC_IMAGE_SIZE);
    v.applyChecked = Checked(dialog, IDC_APPLY_PIXEL_ASPECT);
    v.okEnabled = Enabled(dialog, IDOK);
    v.placementEnabled = Enabled(dialog, IDC_PLACEMENT);
    v.iconVisible = Visible(dialog, IDC_WARNING_ICON);
    v.warningVisible = Visible(dialog, IDC_WARNING_TEXT);
    return v;
}

// Where the dialog opened, against its owner's client area on the screen.
struct Placing {
    RECT dialog{}, ownerClient{};
    HWND owner = nullptr;
};

Placing WhereIs(HWND dialog) {
    Placing p;
    GetWindowRect(dialog, &p.dialog);
    p.owner = GetWindow(dialog, GW_OWNER);
    GetClientRect(p.owner, &p.ownerClient);
    // The client rectangle starts at 0, 0 of the owner. Treating it as two points moves both
    // corners to screen coordinates, the same system GetWindowRect uses for the dialog, so the two
    // can be compared.
    MapWindowPoints(p.owner, nullptr, reinterpret_cast<POINT*>(&p.ownerClient), 2);
    return p;
}

// ---- On opening ----------------------------------------------------------------------------

struct OpeningCase {
    const char* name;
    test_support::PluginFolderOptions device;
    std::string preferences;
    int32_t pixelAspect;
    DialogView expected;  // the fields compared below
};

// Builds the expected view from the few values that vary and derives the rest. For Expect(L"NTSC",
// 1, 1, 1, ...) the image is scaled, so the placement box is disabled, and the aspect ratio 1
// selects the two-entry widescreen list. The description is left empty, since the test compares it
// with TEXT_GENERAL instead.
DialogView Expect(const wchar_t* mode, int aspect, int placement, int imageSize, bool apply,
                  bool okEnabled, bool warning, const wchar_t* warningText) {
    DialogView v;
    v.outputMode = mode;
    v.aspect = aspect;
    v.placement = placement;
    v.imageSize = imageSize;
    v.applyChecked = apply;
    v.okEnabled = okEnabled;
    v.placementEnabled = imageSize != 1;
    v.iconVisible = v.warningVisible = warning;
    v.warningText = warningText;
    v.aspectEntries = kAspectEntries;
    v.placementEntries = aspect == 0 ? kStandardPlacements : kWidescreenPlacements;
    v.imageSizeEntries = kImageSizes;
    return v;
}

// Also the expected text of rows without a warning: the control holds it while hidden, and the
// test reads it either way.
const wchar_t kMismatch[] = L"The document Pixel Aspect Ratio does not match device settings.";
const wchar_t kNoDevice[] = L"No Device Connected";

void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class Opening : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(Opening, ShowsTheRecordTheDeviceAndTheWarning) {
    const OpeningCase& c = GetParam();
    TestBench bench(ui_test::UiOptions(c.device, c.preferences, c.pixelAspect));
    ASSERT_TRUE(bench.module);
    DialogView seen;
    Placing placing;
    // Tells a dialog that never appeared from one that shows wrong values; without it the default
    // view would fail a long row of comparisons below.
    bool found = false;
    RunWithDialog(bench, ui_test::kVideoPreview, [&](HWND dialog) {
        if (dialog == nullptr) return;
        found = true;
        seen = Look(dialog);
        placing = WhereIs(dialog);
        SaveScreenshot(dialog, Widen(std::string("dialog-") + c.name));
        ui_test::ClickControl(dialog, IDCANCEL);
    });
    ASSERT_TRUE(found) << "no preview dialog appeared";
    const DialogView& e = c.expected;
    EXPECT_EQ(seen.outputMode, e.outputMode);
    EXPECT_EQ(seen.description, Widen(TEXT_GENERAL));
    EXPECT_EQ(seen.aspectEntries, e.aspectEntries);
    EXPECT_EQ(seen.placementEntries, e.placementEntries);
    EXPECT_EQ(seen.imageSizeEntries, e.imageSizeEntries);
    EXPECT_EQ(seen.aspect, e.aspect);
    EXPECT_EQ(seen.placement, e.placement);
    EXPECT_EQ(seen.imageSize, e.imageSize);
    EXPECT_EQ(seen.applyChecked, e.applyChecked);
    EXPECT_EQ(seen.okEnabled, e.okEnabled);
    EXPECT_EQ(seen.placementEnabled, e.placementEnabled);
    EXPECT_EQ(seen.iconVisible, e.iconVisible);
    EXPECT_EQ(seen.warningVisible, e.warningVisible);
    EXPECT_EQ(seen.warningText, e.warningText);
    EXPECT_EQ(placing.owner, bench.host.window()) << "owned by the host window";
}

// 58982/65536 suits NTSC 4:3, 69905/65536 PAL 4:3, 78642/65536 NTSC 16:9 (1.19998).
INSTANTIATE_TEST_SUITE_P(
    Cases, Opening,
    ::testing::Values(OpeningCase{"NtscDefaults", ui_test::NtscDevice(), "", 58982,
                                  Expect(L"NTSC", 0, 0, 0, true, true, false, kMismatch)},
                      OpeningCase{"PalStored", ui_test::PalDevice(),
                                  PreferencesWith({1, 0, 2, false, true}), 69905,
                                  Expect(L"PAL", 0, 2, 0, true, true, false, kMismatch)},
                      OpeningCase{"WidescreenScaled", ui_test::NtscDevice(),
                                  PreferencesWith({0, 1, 1, true, true}), 78642,
                                  Expect(L"NTSC", 1, 1, 1, true, true, false, kMismatch)},
                      OpeningCase{"ApplyOffWarns", ui_test::NtscDevice(),
                                  PreferencesWith({0, 0, 3, false, false}), 58982,
                                  Expect(L"NTSC", 0, 3, 0, false, true, true, kMismatch)},
                      // A stored placement that its list lacks shows as the geometry treats it;
                      // other out-of-range values count as their non-zero choice.
                      OpeningCase{"UnknownPlacement4x3", ui_test::NtscDevice(),
                                  PreferencesWith({0, 0, 9, false, true}), 58982,
                                  Expect(L"NTSC", 0, 3, 0, true, true, false, kMismatch)},
                      OpeningCase{"UnknownValues16x9", ui_test::NtscDevice(),
                                  PreferencesWith({0, 7, -4, true, true}), 78642,
                                  Expect(L"NTSC", 1, 0, 1, true, true, false, kMismatch)},
                      OpeningCase{"NoDeviceLibrary", test_support::NoDeviceLibrary(), "", 58982,
                                  Expect(L"NTSC", 0, 0, 0, true, false, true, kNoDevice)},
                      OpeningCase{"DetachedDevice",
                                  test_support::DetachedDevice(test_support::Frames::kWritten), "",
                                  58982, Expect(L"NTSC", 0, 0, 0, true, false, true, kNoDevice)}),
    test_support::CaseName());

// ---- The font of the two long texts -------------------------------------------------------

struct FontSeen {
    HFONT font = nullptr;
    LOGFONTW description{};
    bool usable = false;
};

// WM_GETFONT returns null for a control that uses the system font. GetObjectW then yields 0 and
// usable becomes false, so the zeroed description is not taken for real values.
FontSeen FontOf(HWND control) {
    FontSeen seen;
    seen.font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    seen.usable = GetObjectW(seen.font, sizeof(seen.description), &seen.description) != 0;
    return seen;
}

// The warning and the description get 8-point Tahoma at 96 pixels per inch; the other
// controls keep the template's 9 points; the font goes with the dialog.
TEST(TextFont, IsGivenToTheTwoTextsOnlyAndDeletedWithTheDialog) {
    TestBench bench(ui_test::UiOptions());
    ASSERT_TRUE(bench.module);
    FontSeen description, warning, label, dialogFont;
    RunWithDialog(bench, ui_test::kVideoPreview, [&](HWND dialog) {
        if (dialog == nullptr) return;
        description = FontOf(GetDlgItem(dialog, IDC_DESCRIPTION));
        warning = FontOf(GetDlgItem(dialog, IDC_WARNING_TEXT));
        label = FontOf(GetDlgItem(dialog, IDC_PLACEMENT_LABEL));
        // A dialog answers WM_GETFONT with the font made from its template, which gives the
        // reference the label is compared with.
        dialogFont = FontOf(dialog);
        ui_test::PressKey(VK_ESCAPE);
    });
    ASSERT_TRUE(description.usable);
    // 8 points at 96 pixels per inch are 8 * 96 / 72 = 10.67, rounded to 11. The minus sign makes
    // it the character height without internal leading.
    EXPECT_EQ(description.description.lfHeight, -11);
    EXPECT_EQ(description.description.lfWeight, FW_NORMAL);
    EXPECT_EQ(description.description.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(std::wstring(description.description.lfFaceName), L"Tahoma");
    EXPECT_EQ(warning.font, description.font);
    EXPECT_EQ(label.font, dialogFont.font) << "the template's font";
    EXPECT_NE(label.font, description.font);
    // GetObjectType returns 0 for a handle that no longer names an object. The check works only
    // here, after RunWithDialog has returned with the dialog closed.
    EXPECT_EQ(GetObjectType(description.font), 0u) << "deleted when the dialog closed";
}

// ---- Common Controls 6 ------------------------------------------------------------------------

// The library whose code runs the window's class.
std::wstring ClassLibrary(HWND window) {
    // Reads the procedure of the class, not of the window, so a control that has been subclassed
    // still leads to the library behind its class.
    auto procedure = reinterpret_cast<LPCWSTR>(GetClassLongPtrW(window, GCLP_WNDPROC));
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH] = {};
    // The procedure's address takes the place of a module name, which the FROM_ADDRESS flag asks
    // for. The reference count is left alone, so there is nothing to release afterwards.
    if (GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            procedure, &module))
        GetModuleFileNameW(module, name, MAX_PATH);
    std::wstring library = name;
    // Cuts the path down to the file name. When the lookup failed, name is empty and find_last_of
    // gives npos; npos + 1 wraps to 0, so substr returns the empty string.
    library = library.substr(library.find_last_of(L'\\') + 1);
    for (wchar_t& c : library) c = towlower(c);
    return library;
}

// Inside the module's activation context the dialog's controls come from Common Controls 6;
// outside it, as in a message box, from the system's own classes.
TEST(ActivationContext, GivesTheDialogTheVersion6Controls) {
    TestBench bench(ui_test::UiOptions());
    ASSERT_TRUE(bench.module);
    std::vector<std::wstring> libraries;
    RunWithDialog(bench, ui_test::kVideoPreview, [&](HWND dialog) {
        if (dialog == nullptr) return;
        for (int id : {IDOK, IDC_ASPECT_RATIO, IDC_DESCRIPTION})
            libraries.push_back(ClassLibrary(GetDlgItem(dialog, id)));
        ui_test::PressKey(VK_ESCAPE);
    });
    // Version 6 brings its own implementation of the standard controls such as the button, while
    // without it those classes live in user32.dll. The file name alone is therefore enough to tell
    // the two apart. If no dialog appeared, the list is empty and the comparison fails too.
    EXPECT_EQ(libraries, (std::vector<std::wstring>(3, L"comctl32.dll")));
}

// ---- Its position ----------------------------------------------------------------------------

struct PositionCase {
    const char* name;
    RECT ownerWindow;  // where the host window is put, in screen coordinates
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class Position : public ::testing::TestWithParam<PositionCase> {};

// Horizontally centred less one caption-button width, a third of the free height down, and
// pulled back only where it would leave the screen's right or bottom edge.
TEST_P(Position, IsOverTheOwnerByTheRule) {
    const PositionCase& c = GetParam();
    TestBench bench(ui_test::UiOptions());
    ASSERT_TRUE(bench.module);
    const RECT& o = c.ownerWindow;
    // The owner has to be in place before the command runs, because the dialog takes its position
    // when it opens. MoveWindow wants a size, so {100, 80, 900, 680} becomes 800 by 600.
    MoveWindow(bench.host.window(), o.left, o.top, o.right - o.left, o.bottom - o.top, TRUE);
    Placing placing;
    RunWithDialog(bench, ui_test::kVideoPreview, [&](HWND dialog) {
        if (dialog == nullptr) return;
        placing = WhereIs(dialog);
        ui_test::PressKey(VK_ESCAPE);
    });
    const RECT& d = placing.dialog;
    const RECT& client = placing.ownerClient;
    const int width = d.right - d.left;
    const int height = d.bottom - d.top;
    // If no dialog appeared, placing is still zeroed and the width is 0, so the test stops here
    // before comparing meaningless positions.
    ASSERT_GT(width, 0);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // With a client area 800 wide and a dialog 400 wide the middle term is (800 - 400) / 2 = 200,
    // from which the width of a caption button is taken. A dialog wider than the client area
    // counts as no free width, which puts x to the left of that area. The 0L matches the LONG
    // members of RECT, as std::max needs two equal types.
    int x = client.left + std::max(0L, client.right - client.left - width) / 2 -
            GetSystemMetrics(SM_CXSIZE);
    // On a screen 1024 wide a dialog 400 wide at x = 700 would end at 1100 and moves back to 624.
    // The inner maximum keeps the left edge at 0 when the dialog is wider than the screen.
    if (x + width > screenWidth) x = std::max(0, screenWidth - width);
    // A client area 600 high and a dialog 300 high leave 300 free, so the dialog starts 100 below
    // the top of the client area.
    int y = client.top + std::max(0L, client.bottom - client.top - height) / 3;
    if (y + height > screenHeight) y = std::max(0, screenHeight - height);
    EXPECT_EQ(d.left, x);
    EXPECT_EQ(d.top, y);
}

// The second owner lies far to the lower right, to reach the two limits on a screen that is not
// large enough for it. The third is only 204 by 200 and starts left of the screen; an x below 0 is
// kept as it is, since the rule has no limit for the left edge.
INSTANTIATE_TEST_SUITE_P(Cases, Position,
                         ::testing::Values(PositionCase{"Inside", {100, 80, 900, 680}},
                                           PositionCase{"PastTheRightAndBottom",
                                                        {1000, 850, 1800, 1450}},
                                           PositionCase{"NarrowAtTheLeft", {-4, 100, 200, 300}}),
                         test_support::CaseName());

// ---- The description under the cursor --------------------------------------------------------

struct HoverCase {
    const char* name;
    int control;      // the control under the cursor, at its centre; 0: the point below
    // Dialog units scale with the dialog's font, so the point keeps hitting the same spot of the
    // template when the font's size differs.
    POINT unitPoint;  // in the dialog's client area, in dialog units
    // 0 leaves the box alone, because the test stores the 4:3 ratio and the box opens on it.
    int aspectShown;  // the aspect ratio box's selection while hovering
    const char* text;
};

// Gives a screen position in either case. MapDialogRect works only on a rectangle, so the point is
// put in as both corners and one is read back: with base units of 8 by 16 pixels, {68, 20} becomes
// 68 * 8 / 4 = 136 and 20 * 16 / 8 = 40. ClientToScreen then adds the origin of the dialog's
// client area.
POINT PointOf(HWND dialog, const HoverCase& c) {
    if (c.control != 0) return ui_test::CentreOf(GetDlgItem(dialog, c.control));
    RECT r{c.unitPoint.x, c.unitPoint.y, c.unitPoint.x, c.unitPoint.y};
    MapDialogRect(dialog, &r);
    POINT at{r.left, r.top};
    ClientToScreen(dialog, &at);
    return at;
}

void PrintTo(const HoverCase& c, std::ostream* os) { *os << c.name; }

class Hover : public ::testing::TestWithParam<HoverCase> {};

TEST_P(Hover, ShowsTheDescriptionOfTheWindowUnderTheCursor) {
    const HoverCase& c = GetParam();
    // Check box off: the warning text and icon are visible, so they can be hovered.
    TestBench bench(
        ui_test::UiOptions(ui_test::NtscDevice(), PreferencesWith({0, 0, 0, false, false})));
    ASSERT_TRUE(bench.module);
    std::wstring before;
    POINT target{};
    ui_test::Hovered hovered{};
    RunWithDialog(bench, ui_test::kVideoPreview, [&](HWND dialog) {
        if (dialog == nullptr) return;
        // The placement texts follow the box as it is now, not the stored ratio.
        if (c.aspectShown != 0) ui_test::PickEntry(dialog, IDC_ASPECT_RATIO, c.aspectShown);
        // First over a window with another text, so that the text must change to pass.
        bool general = std::string(c.text) == TEXT_GENERAL;
        // PlacementBox4x3 starts over Cancel and waits for TEXT_GENERAL; OkButton expects that
        // very text, so it starts over the image size box instead.
        int elsewhere = general ? IDC_IMAGE_SIZE : IDCANCEL;
        before = ui_test::HoverUntilText(dialog, ui_test::CentreOf(GetDlgItem(dialog, elsewhere)),
                                         IDC_DESCRIPTION,
                                         Widen(general ? TEXT_IMAGE_SIZE : TEXT_GENERAL))
                     .shown;
        target = PointOf(dialog, c);
        hovered = ui_test::HoverUntilText(dialog, target, IDC_DESCRIPTION, Widen(c.text));
        SaveScreenshot(dialog, Widen(std::string("hover-") + c.name));
        ui_test::ClickControl(dialog, IDCANCEL);
    });
    // If the first text already equalled the wanted one, the second hover could pass without the
    // description having changed at all.
    EXPECT_NE(before, Widen(c.text)) << "the cursor did not reach the first window";
    EXPECT_EQ(hovered.shown, Widen(c.text))
        << "the cursor ended at " << hovered.cursor.x << "," << hovered.cursor.y << ", put over "
        << target.x << "," << target.y;
}

// Fills the unitPoint of rows that name a control; PointOf does not read it there.
constexpr POINT kCentre{0, 0};

// A label and its box give the same text, and the placement rows run with both ratios, as their
// text depends on the aspect ratio box. The warning text has a description of its own, but its
// icon shows the general one, as do the buttons, the captions and the background.
INSTANTIATE_TEST_SUITE_P(
    Rows, Hover,
    ::testing::Values(
        HoverCase{"OutputModeValue", 0, {68, 20}, 0, TEXT_OUTPUT_MODE},
        HoverCase{"OutputModeLabel", IDC_OUTPUT_MODE_LABEL, kCentre, 0, TEXT_OUTPUT_MODE},
        HoverCase{"AspectRatioBox", IDC_ASPECT_RATIO, kCentre, 0, TEXT_ASPECT_RATIO},
        HoverCase{"AspectRatioLabel", IDC_ASPECT_RATIO_LABEL, kCentre, 0, TEXT_ASPECT_RATIO},
        HoverCase{"PlacementBox4x3", IDC_PLACEMENT, kCentre, 0, TEXT_PLACEMENT_4X3},
        HoverCase{"PlacementLabel4x3", IDC_PLACEMENT_LABEL, kCentre, 0, TEXT_PLACEMENT_4X3},
        HoverCase{"PlacementBox16x9", IDC_PLACEMENT, kCentre, 1, TEXT_PLACEMENT_16X9},
        HoverCase{"PlacementLabel16x9", IDC_PLACEMENT_LABEL, kCentre, 1, TEXT_PLACEMENT_16X9},
        HoverCase{"ImageSizeBox", IDC_IMAGE_SIZE, kCentre, 0, TEXT_IMAGE_SIZE},
        HoverCase{"ImageSizeLabel", IDC_IMAGE_SIZE_LABEL, kCentre, 0, TEXT_IMAGE_SIZE},
        HoverCase{"ApplyCheckBox", IDC_APPLY_PIXEL_ASPECT, kCentre, 0, TEXT_APPLY_PIXEL_ASPECT},
        HoverCase{"WarningText", IDC_WARNING_TEXT, kCentre, 0, TEXT_WARNING},
        HoverCase{"DeviceSettingsCaption", 0, {20, 6}, 0, TEXT_GENERAL},
        HoverCase{"ImageOptionsCaption", 0, {20, 57}, 0, TEXT_GENERAL},
        HoverCase{"DescriptionCaption", 0, {20, 125}, 0, TEXT_GENERAL},
        HoverCase{"DescriptionText", IDC_DESCRIPTION, kCentre, 0, TEXT_GENERAL},
        HoverCase{"OkButton", IDOK, kCentre, 0, TEXT_GENERAL},
        HoverCase{"CancelButton", IDCANCEL, kCentre, 1, TEXT_GENERAL},
        HoverCase{"WarningIcon", IDC_WARNING_ICON, kCentre, 0, TEXT_GENERAL},
        HoverCase{"DialogBackground", 0, {200, 150}, 0, TEXT_GENERAL}),
    test_support::CaseName());

}  // namespace
