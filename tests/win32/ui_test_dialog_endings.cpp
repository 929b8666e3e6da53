// The preview dialog's boxes as a person uses them, and each way of closing it: what the
// command then stores, whether a frame reaches the device and what the host is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win32/support/step_codes.h"
#include "tests/win32/ui_driver.h"

namespace {

using namespace step_codes;

using test_support::SaveScreenshot;
using test_support::TestBench;
using test_support::Widen;
using ui_test::Enabled;
using ui_test::Entries;
using ui_test::ExpectNoDeviceResult;
using ui_test::NoDeviceCase;
using ui_test::PickEntry;
using ui_test::PreferencesWith;
using ui_test::RunWithDialog;
using ui_test::Selection;
using ui_test::Stored;
using ui_test::StoredText;

// Drives the real preview dialog from a second thread while the command runs on the test's thread.
// Each test seeds the preferences, lets RunWithDialog hand the dialog to a lambda, and there only
// acts and notes what it sees in local variables. The checks follow once the command has returned
// and the driver has finished, so they can also cover the result, the stored settings and the
// device. A lambda given no dialog returns at once, and the empty notes then fail the checks.
const std::vector<std::wstring> kStandardPlacements = {L"Center", L"Crop to 4:3", L"Letterbox",
                                                       L"Crop to 14:9/Letterbox"};
// Shares only "Center" with the other list, so a position kept across a change of aspect ratio
// would name a different placement.
const std::vector<std::wstring> kWidescreenPlacements = {L"Center", L"Pillarbox"};

// ---- The aspect ratio box rebuilds the placement list only on a real change ----------------

struct ListState {
    std::vector<std::wstring> entries;
    int selection;
};

// Can be called right after PickEntry without waiting, since that sends its messages and returns
// only when the dialog has handled them.
ListState Placements(HWND dialog) {
    return {Entries(dialog, IDC_PLACEMENT), Selection(dialog, IDC_PLACEMENT)};
}

TEST(AspectRatioChange, KeepsTheListOnTheSameChoiceAndRebuildsItOnTheOther) {
    // The seed's items are output mode, image size, placement, aspect ratio and pixel aspect. Here
    // the dialog opens on the 4:3 list with position 2, "Letterbox".
    TestBench bench(
        ui_test::UiOptions(ui_test::NtscDevice(), PreferencesWith({0, 0, 2, false, true})));
    ASSERT_TRUE(bench.module);
    std::vector<ListState> seen;
    std::wstring descriptionBefore, descriptionAfter;
    RunWithDialog(bench, ui_test::kVideoPreview, [&](HWND dialog) {
        if (dialog == nullptr) return;
        descriptionBefore = ui_test::ControlText(dialog, IDC_DESCRIPTION);
        PickEntry(dialog, IDC_ASPECT_RATIO, 0);  // the one on offer
        seen.push_back(Placements(dialog));
        PickEntry(dialog, IDC_ASPECT_RATIO, 1);
        seen.push_back(Placements(dialog));
        // Moves off position 0 first, so that a rebuild caused by repeating the same aspect ratio
        // would show as a jump back to "Center".
        PickEntry(dialog, IDC_PLACEMENT, 1);
        PickEntry(dialog, IDC_ASPECT_RATIO, 1);
        seen.push_back(Placements(dialog));
        // Position 1 exists in the 4:3 list too; the new list still starts at "Center".
        PickEntry(dialog, IDC_ASPECT_RATIO, 0);
        seen.push_back(Placements(dialog));
        descriptionAfter = ui_test::ControlText(dialog, IDC_DESCRIPTION);
        // Closes the dialog from within the driver; one left open would be waited for, cancelled
        // and reported as a failure.
        ui_test::PressKey(VK_ESCAPE);
    });
    // Has to stop the test here, because the lines below index four snapshots.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].entries, kStandardPlacements);
    // The repeated choice left the seeded 2 alone; a rebuilt list would have gone to 0, as in the
    // second snapshot.
    EXPECT_EQ(seen[0].selection, 2);
    EXPECT_EQ(seen[1].entries, kWidescreenPlacements);
    EXPECT_EQ(seen[1].selection, 0);
    EXPECT_EQ(seen[2].entries, kWidescreenPlacements);
    EXPECT_EQ(seen[2].selection, 1);
    EXPECT_EQ(seen[3].entries, kStandardPlacements);
    EXPECT_EQ(seen[3].selection, 0);
    EXPECT_EQ(descriptionAfter, descriptionBefore) << "the description stays as it was";
}

// ---- Image size and the placement box ------------------------------------------------------

TEST(ImageSize, DisablesThePlacementBoxAndOkStillStoresItsSelection) {
    TestBench bench(
        ui_test::UiOptions(ui_test::NtscDevice(), PreferencesWith({0, 0, 2, false, true})));
    ASSERT_TRUE(bench.module);
    std::vector<bool> enabled;
    auto outcome = RunWithDialog(bench, ui_test::kVideoPreview, [&](HWND dialog) {
        if (dialog == nullptr) return;
        enabled.push_back(Enabled(dialog, IDC_PLACEMENT));
        PickEntry(dialog, IDC_IMAGE_SIZE, 1);
        enabled.push_back(Enabled(dialog, IDC_PLACEMENT));
        PickEntry(dialog, IDC_IMAGE_SIZE, 0);
        enabled.push_back(Enabled(dialog, IDC_PLACEMENT));
        PickEntry(dialog, IDC_IMAGE_SIZE, 1);
        enabled.push_back(Enabled(dialog, IDC_PLACEMENT));
        SaveScreenshot(dialog, L"dialog-scale-to-fit");
        // Confirms while the placement box is disabled, the state in which its selection could get
        // lost.
        ui_test::ClickControl(dialog, IDOK);
    });
    // The states at opening and after sizes 1, 0 and 1. The extra parentheses keep the macro from
    // splitting its arguments at the commas in the braces.
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(outcome.result, kOk);
    // Only the second item differs from the seed {0, 0, 2, false, true}: the image size went to 1
    // and the disabled box still gave its 2.
    EXPECT_EQ(bench.StoredSettings(), StoredText({0, 1, 2, false, true}));
}

// ---- Closing the dialog ----------------------------------------------------------------------

enum class Close { kOkClick, kEnterKey, kCancelClick, kEscapeKey, kCloseButton };

struct EndingCase {
    const char* name;
    Close how;
    bool confirmed;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

// Returns false when the caption shows no close button, and the dialog then stays open for
// RunWithDialog to cancel. The two keys go to whichever window has the keyboard focus, not to
// `dialog` as such, so the dialog must be in front.
bool CloseDialog(HWND dialog, Close how) {
    POINT closeButton{};
    switch (how) {
        case Close::kOkClick:
            ui_test::ClickControl(dialog, IDOK);
            return true;
        case Close::kEnterKey:
            ui_test::PressKey(VK_RETURN);
            return true;
        case Close::kCancelClick:
            ui_test::ClickControl(dialog, IDCANCEL);
            return true;
        case Close::kEscapeKey:
            ui_test::PressKey(VK_ESCAPE);
            return true;
        case Close::kCloseButton:
            if (!ui_test::FindCloseButton(dialog, closeButton)) return false;
            ui_test::ClickAt(closeButton);
            return true;
    }
    return false;
}

class Ending : public ::testing::TestWithParam<EndingCase> {};

// The person changes every box, then closes the dialog one way or another.
TEST_P(Ending, StoresAndSendsOnlyWhenConfirmed) {
    const EndingCase& c = GetParam();
    // Chosen so that the edits below change each item except the output mode, which makes a
    // partial store visible.
    const Stored seeded{1, 0, 2, false, true};
    TestBench bench(ui_test::UiOptions(ui_test::PalDevice(), PreferencesWith(seeded)));
    ASSERT_TRUE(bench.module);
    bool closed = false;
    auto outcome = RunWithDialog(bench, ui_test::kVideoPreview, [&](HWND dialog) {
        if (dialog == nullptr) return;
        // The aspect ratio must come first: changing it rebuilds the placement list and puts the
        // selection back to 0, which would undo a placement picked earlier.
        PickEntry(dialog, IDC_ASPECT_RATIO, 1);
        PickEntry(dialog, IDC_PLACEMENT, 1);
        // Comes after the placement, because this size disables the placement box.
        PickEntry(dialog, IDC_IMAGE_SIZE, 1);
        ui_test::ClickCheckBox(dialog, IDC_APPLY_PIXEL_ASPECT);
        SaveScreenshot(dialog, Widen(std::string("edited-before-") + c.name));
        closed = CloseDialog(dialog, c.how);
    });
    // Also fails when no dialog appeared, since the flag is then never set.
    ASSERT_TRUE(closed) << "no close button in the caption";
    EXPECT_TRUE(bench.DeviceLogMentions("FWG_ChangeState(2)")) << "the device runs in any case";
    if (c.confirmed) {
        EXPECT_EQ(outcome.result, kOk);
        // From {1, 0, 2, false, true}: image size 0 to 1, placement 2 to 1 ("Pillarbox"), aspect
        // ratio to true, and the clicked check box from true to false.
        EXPECT_EQ(bench.StoredSettings(), StoredText({1, 1, 1, true, false}));
        EXPECT_EQ(bench.FrameLines(), 576) << "a PAL frame reached the device";
        const host_api::RequestRect& r = outcome.requestedAfterStart;
        // The bitwise OR is zero only if all four edges are zero.
        EXPECT_EQ(r.top | r.left | r.bottom | r.right, 0) << "the request is emptied";
    } else {
        EXPECT_EQ(outcome.result, kContinueEnds);
        EXPECT_EQ(bench.StoredSettings(), StoredText(seeded)) << "nothing is stored";
        EXPECT_FALSE(bench.FrameSent());
        const host_api::RequestRect& r = outcome.requestedAfterStart;
        // One edge is enough to tell the two outcomes apart, since an emptied request has zero in
        // all four.
        EXPECT_NE(r.bottom, 0) << "the request stays as the host set it";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, Ending,
                         ::testing::Values(EndingCase{"OkClick", Close::kOkClick, true},
                                           EndingCase{"EnterKey", Close::kEnterKey, true},
                                           EndingCase{"CancelClick", Close::kCancelClick, false},
                                           EndingCase{"EscapeKey", Close::kEscapeKey, false},
                                           EndingCase{"CloseButton", Close::kCloseButton, false}),
                         test_support::CaseName());

// ---- Without a device ------------------------------------------------------------------------

class NoDevice : public ::testing::TestWithParam<NoDeviceCase> {};

// OK stays disabled whatever is used, neither its click, nor Enter, nor a command naming it
// ends the dialog, and only Cancel does; no message box appears besides the dialog.
TEST_P(NoDevice, LeavesOnlyCancel) {
    const NoDeviceCase& c = GetParam();
    TestBench bench(ui_test::UiOptions(c.device, ""));
    ASSERT_TRUE(bench.module);
    std::vector<bool> okEnabled;
    bool openAfterOk = false, openAfterEnter = false, openAfterCommand = false;
    bool messageBox = false;
    std::wstring warning;
    auto outcome = RunWithDialog(bench, ui_test::kVideoPreview, [&](HWND dialog) {
        if (dialog == nullptr) return;
        // Noted once at opening and once after the edits, to catch a change in another box that
        // enables OK.
        okEnabled.push_back(Enabled(dialog, IDOK));
        PickEntry(dialog, IDC_ASPECT_RATIO, 1);
        ui_test::ClickCheckBox(dialog, IDC_APPLY_PIXEL_ASPECT);
        PickEntry(dialog, IDC_IMAGE_SIZE, 1);
        okEnabled.push_back(Enabled(dialog, IDOK));
        ui_test::ClickControl(dialog, IDOK);
        // Mouse and keyboard input is queued, so the dialog gets time to close before its
        // visibility is read.
        Sleep(300);
        openAfterOk = IsWindowVisible(dialog) != 0;
        ui_test::PressKey(VK_RETURN);
        Sleep(300);
        openAfterEnter = IsWindowVisible(dialog) != 0;
        // A command that still names the disabled button, as another program could send.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     LPARAM(GetDlgItem(dialog, IDOK)));
        // No pause is needed here, as SendMessageW returns only after the dialog has handled the
        // command.
        openAfterCommand = IsWindowVisible(dialog) != 0;
        // Read before Cancel, while the control still exists.
        warning = ui_test::ControlText(dialog, IDC_WARNING_TEXT);
        // The dialog has the same class and caption as the message box would have, so
        // WaitForMessageBox passes over it by its aspect ratio control.
        messageBox = ui_test::WaitForMessageBox(L"Video Preview", 200) != nullptr;
        SaveScreenshot(dialog, Widen(std::string("dialog-no-device-") + c.name));
        ui_test::ClickControl(dialog, IDCANCEL);
    });
    EXPECT_EQ(okEnabled, (std::vector<bool>{false, false}));
    EXPECT_TRUE(openAfterOk);
    EXPECT_TRUE(openAfterEnter);
    EXPECT_TRUE(openAfterCommand);
    EXPECT_EQ(warning, L"No Device Connected");
    EXPECT_FALSE(messageBox);
    EXPECT_FALSE(bench.FrameSent());
    EXPECT_EQ(bench.StoredSettings(), "") << "nothing is stored";
    // "NoLibrary" must give its own result code, while "Detached" accepts any result other than
    // success.
    ExpectNoDeviceResult(c, outcome.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoDevice, ui_test::NoDeviceCases(), test_support::CaseName());

}  // namespace
