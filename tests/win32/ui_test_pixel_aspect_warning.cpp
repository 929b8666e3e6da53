// The preview dialog's warning that the document's pixel aspect ratio does not suit the device
// setting: when it shows, when it is evaluated again, and what a missing device or a host
// without an answer does to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win32/ui_driver.h"

namespace {

using stand_in::CallFault;
using stand_in::ServiceFault;
using stand_in::ServiceShape;
using test_support::TestBench;
using test_support::Widen;
using ui_test::PickEntry;
using ui_test::PreferencesWith;
using ui_test::RunWithDialog;
using ui_test::Visible;

enum class Step { kPickStandard, kPickWidescreen, kClickCheckBox, kPickPlacement, kPickScaleToFit };

// kDocument leaves the host as the bench built it. The other two separate a missing service, where
// no call is counted, from a call that is made and fails.
enum class HostAnswer { kDocument, kNoPropertyService, kPropertyFails };

// 16.16 ratios: the document's pixel aspect ratio the host answers.
constexpr int32_t kNtscDocument = 58982;  // 0.89999
constexpr int32_t kPalDocument = 69905;   // 1.06666
constexpr int32_t kSquare = 65536;        // 1.0
// With an NTSC 4:3 setting the first two of these three ratios suit and the last does not. 62252
// and 62259 lie only seven units apart, so they pin the upper end of the accepted range between
// 0.94989 and 0.94999.
constexpr int32_t kRatio0850 = 55706;     // 0.85001
constexpr int32_t kRatio09499 = 62252;    // 0.94989
constexpr int32_t kRatio0950 = 62259;     // 0.94999

// The table fills the fields by position, so a new field belongs at the end with a default, as
// answer has, or every row must change.
struct WarningCase {
    const char* name;
    test_support::PluginFolderOptions device;
    bool widescreen;  // the stored aspect ratio
    bool apply;       // the stored check box
    int32_t pixelAspect;
    std::vector<Step> steps;
    // Holds one entry more than steps, because the first describes the dialog before any step. A
    // row without steps still needs one value, as in {true}.
    std::vector<bool> shown;  // icon and text visible on opening and after each step
    // Counts the opening as well as the steps. In NtscDocumentThenWidescreen the opening asks
    // once, the first widescreen pick again, the repeated pick not at all and the return to
    // standard a third time, which gives 3.
    int asked;                // how often the dialog asks the host for the document's ratio
    HostAnswer answer = HostAnswer::kDocument;
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

void Take(HWND dialog, Step step) {
    switch (step) {
        case Step::kPickStandard:
            PickEntry(dialog, IDC_ASPECT_RATIO, 0);
            break;
        case Step::kPickWidescreen:
            PickEntry(dialog, IDC_ASPECT_RATIO, 1);
            break;
        case Step::kClickCheckBox:
            ui_test::ClickCheckBox(dialog, IDC_APPLY_PIXEL_ASPECT);
            break;
        case Step::kPickPlacement:
            PickEntry(dialog, IDC_PLACEMENT, 1);
            break;
        case Step::kPickScaleToFit:
            PickEntry(dialog, IDC_IMAGE_SIZE, 1);
            break;
    }
}

// The vectors run in parallel: index 0 is the state on opening and index i + 1 the state after
// step i. Record keeps them equally long.
struct Seen {
    std::vector<bool> icon, text;
    std::vector<std::wstring> warningText;
    std::vector<bool> checked;
};

void Record(HWND dialog, Seen& seen) {
    seen.icon.push_back(Visible(dialog, IDC_WARNING_ICON));
    seen.text.push_back(Visible(dialog, IDC_WARNING_TEXT));
    seen.warningText.push_back(ui_test::ControlText(dialog, IDC_WARNING_TEXT));
    seen.checked.push_back(ui_test::Checked(dialog, IDC_APPLY_PIXEL_ASPECT));
}

int CountCalls(const stand_in::Host& host, const std::string& operation) {
    int count = 0;
    for (const stand_in::CallRecord& call : host.calls()) count += call.operation == operation;
    return count;
}

void ArrangeHost(stand_in::Host& host, HostAnswer answer) {
    if (answer == HostAnswer::kNoPropertyService)
        host.SetServiceFault("property", ServiceFault{ServiceShape::kMissing, 0});
    if (answer == HostAnswer::kPropertyFails) {
        CallFault fault;
        fault.operation = "property.get";
        fault.sticky = true;
        host.AddCallFault(fault);
    }
}

class Warning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warning, ShowsExactlyWhileTheRatioDoesNotSuit) {
    const WarningCase& c = GetParam();
    // Only the last two stored values vary, the aspect ratio and the check box; the zeros keep
    // placement and image size at their first entries.
    TestBench bench(ui_test::UiOptions(c.device, PreferencesWith({0, 0, 0, c.widescreen, c.apply}),
                                       c.pixelAspect));
    ASSERT_TRUE(bench.module);
    ArrangeHost(bench.host, c.answer);
    // Drops whatever was recorded while the bench was set up, so the later count covers just the
    // run of the dialog. It has to come before the command, since opening can already ask for the
    // ratio.
    bench.host.ClearCalls();
    Seen seen;
    RunWithDialog(bench, ui_test::kVideoPreview, [&](HWND dialog) {
        // Without a dialog nothing is recorded. The comparison with c.shown then fails, because
        // each row lists at least the opening state.
        if (dialog == nullptr) return;
        Record(dialog, seen);
        for (Step step : c.steps) {
            Take(dialog, step);
            Record(dialog, seen);
        }
        test_support::SaveScreenshot(dialog, Widen(std::string("warning-") + c.name));
        ui_test::ClickControl(dialog, IDCANCEL);
    });
    EXPECT_EQ(seen.icon, c.shown);
    EXPECT_EQ(seen.text, c.shown) << "the icon and the text go together";
    EXPECT_EQ(CountCalls(bench.host, "property.get"), c.asked);
    // The wording depends on the device alone, not on the ratio or the check box. It is compared
    // for every recorded moment, including those at which the text is hidden.
    const bool device = c.device.variant != test_support::kNoDevice;
    const std::wstring expectedText =
        device ? L"The document Pixel Aspect Ratio does not match device settings."
               : L"No Device Connected";
    for (const std::wstring& text : seen.warningText) EXPECT_EQ(text, expectedText);
    // The loop below reads index i + 1, so the length has to be right before it starts.
    ASSERT_EQ(seen.checked.size(), c.steps.size() + 1);
    for (size_t i = 0; i < c.steps.size(); ++i)
        if (c.steps[i] == Step::kClickCheckBox) {
            // A missed click could pass unnoticed in NoDeviceMatchingRatio: the warning stays
            // visible and the count stays 3 whether or not the box changes. Only the two check
            // states around the step show it.
            EXPECT_NE(seen.checked[i], seen.checked[i + 1]) << "the click reached the check box";
        }
}

using S = Step;
const auto kNtsc = ui_test::NtscDevice;
const auto kPal = ui_test::PalDevice;

// NoPropertyService and PropertyFails both warn although the document's ratio would suit, so the
// lack of an answer counts as a mismatch. The counts tell them apart: 0 without the service, 1
// when the call fails. In CheckBoxClicks the opening and the second click ask, while switching off
// does not, which gives 2.
INSTANTIATE_TEST_SUITE_P(
    Rules, Warning,
    ::testing::Values(
        // With the check box off the preview uses square pixels, which suit no device setting.
        WarningCase{"OffNtsc4x3", kNtsc(), false, false, kNtscDocument, {}, {true}, 0},
        WarningCase{"OffNtsc16x9", kNtsc(), true, false, kNtscDocument, {}, {true}, 0},
        WarningCase{"OffPal4x3", kPal(), false, false, kPalDocument, {}, {true}, 0},
        WarningCase{"OffPal16x9", kPal(), true, false, kPalDocument, {}, {true}, 0},
        WarningCase{"NtscDocumentThenWidescreen",
                    kNtsc(),
                    false,
                    true,
                    kNtscDocument,
                    {S::kPickWidescreen, S::kPickWidescreen, S::kPickStandard},
                    {false, true, true, false},
                    3},
        WarningCase{"Ratio0850", kNtsc(), false, true, kRatio0850, {}, {false}, 1},
        WarningCase{"Ratio09499", kNtsc(), false, true, kRatio09499, {}, {false}, 1},
        WarningCase{"Ratio0950", kNtsc(), false, true, kRatio0950, {}, {true}, 1},
        WarningCase{"PalDocumentOnPal4x3", kPal(), false, true, kPalDocument, {}, {false}, 1},
        WarningCase{
            "SquareOnNtsc", kNtsc(), false, true, kSquare, {S::kPickWidescreen}, {true, true}, 2},
        WarningCase{
            "SquareOnPal", kPal(), true, true, kSquare, {S::kPickStandard}, {true, true}, 2},
        // The document is asked again only while the check box is on.
        WarningCase{"CheckBoxClicks",
                    kNtsc(),
                    false,
                    true,
                    kNtscDocument,
                    {S::kClickCheckBox, S::kClickCheckBox},
                    {false, true, false},
                    2},
        WarningCase{"PlacementAndSizeDoNotReevaluate",
                    kNtsc(),
                    false,
                    false,
                    kNtscDocument,
                    {S::kPickPlacement, S::kPickScaleToFit},
                    {true, true, true},
                    0},
        WarningCase{"NoPropertyService",
                    kNtsc(),
                    false,
                    true,
                    kNtscDocument,
                    {},
                    {true},
                    0,
                    HostAnswer::kNoPropertyService},
        WarningCase{"PropertyFails",
                    kNtsc(),
                    false,
                    true,
                    kNtscDocument,
                    {},
                    {true},
                    1,
                    HostAnswer::kPropertyFails},
        // Without a device the icon and "No Device Connected" stay whatever the ratio.
        WarningCase{"NoDeviceMatchingRatio",
                    test_support::NoDeviceLibrary(),
                    false,
                    true,
                    kNtscDocument,
                    {S::kPickWidescreen, S::kPickStandard, S::kClickCheckBox},
                    {true, true, true, true},
                    3}),
    test_support::CaseName());

}  // namespace
