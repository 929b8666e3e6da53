// The about box and the "No Device Connected" message in real windows: when each appears, its
// text, caption, icon, buttons and owner, and what the command does after it is closed.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "tests/win32/support/step_codes.h"
#include "tests/win32/ui_driver.h"

namespace {

using namespace step_codes;

using test_support::TestBench;
using test_support::Widen;
using ui_test::ExpectNoDeviceResult;
using ui_test::NoDeviceCase;
using ui_test::RunWithDialog;

// The system's shared icons, as MB_ICONINFORMATION and MB_ICONERROR show them.
const LPCWSTR kInformationIcon = MAKEINTRESOURCEW(32516);
const LPCWSTR kErrorIcon = MAKEINTRESOURCEW(32513);

const wchar_t kAboutText[] =
    L"Video Preview Plug-In for Velmo Imagewerk\tVersion 9.0\n\n"
    L"A plug-in to preview current frame on an external display device attached.";

// Everything a person sees of a message box.
struct BoxView {
    std::wstring caption;
    std::vector<std::wstring> texts;    // of the static controls that are not the icon
    std::vector<std::wstring> buttons;  // captions of the visible buttons
    HICON icon = nullptr;
    HWND owner = nullptr;
    int firstLineRows = 0;  // the lines the text's first line takes in its control, wrapped
};

// How many lines the first line of a static control's text takes when the control draws it:
// its own font, its width, tabs expanded and words wrapped.
int FirstLineRows(HWND text) {
    std::wstring line = test_support::WindowText(text);
    line = line.substr(0, line.find(L'\n'));
    RECT client;
    GetClientRect(text, &client);
    HDC dc = GetDC(text);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(text, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    RECT bounds{0, 0, client.right, 0};
    DrawTextW(dc, line.c_str(), int(line.size()), &bounds,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(text, dc);
    return metrics.tmHeight > 0 ? int(bounds.bottom / metrics.tmHeight) : 0;
}

BOOL CALLBACK ReadChild(HWND child, LPARAM param) {
    auto* view = reinterpret_cast<BoxView*>(param);
    const std::wstring className = test_support::ClassName(child);
    if (!IsWindowVisible(child)) return TRUE;
    if (_wcsicmp(className.c_str(), L"Button") == 0) {
        view->buttons.push_back(test_support::WindowText(child));
    } else if (_wcsicmp(className.c_str(), L"Static") == 0) {
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            view->icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        } else {
            view->texts.push_back(test_support::WindowText(child));
            view->firstLineRows = FirstLineRows(child);
        }
    }
    return TRUE;
}

BoxView Read(HWND box) {
    BoxView view;
    view.caption = test_support::WindowText(box);
    view.owner = GetWindow(box, GW_OWNER);
    EnumChildWindows(box, ReadChild, reinterpret_cast<LPARAM>(&view));
    return view;
}

// Reads the first message box with the caption, runs `whileShown`, saves its picture and closes
// it with OK.
struct BoxReader {
    BoxReader(
        const std::wstring& caption, const std::wstring& screenshot,
        std::function<void()> whileShown = [] {})
        : driver([this, caption, screenshot, whileShown] {
              HWND box = ui_test::WaitForMessageBox(caption);
              if (box == nullptr) return;
              view = Read(box);
              whileShown();
              found = true;
              test_support::SaveScreenshot(box, screenshot);
              ui_test::ClickControl(box, IDOK);
          }) {}

    BoxView view;
    std::atomic<bool> found{false};
    test_support::BackgroundDriver driver;  // last: joined before the view goes
};

void ExpectBox(const BoxView& view, const std::wstring& caption, const std::wstring& text,
               LPCWSTR icon, HWND owner) {
    EXPECT_EQ(view.caption, caption);
    EXPECT_EQ(view.texts, std::vector<std::wstring>{text});
    EXPECT_EQ(view.buttons, std::vector<std::wstring>{L"OK"}) << "an OK box";
    EXPECT_EQ(view.icon, LoadIconW(nullptr, icon));
    EXPECT_EQ(view.owner, owner) << "owned by the host window";
}

// Closes and counts every message box of the process while it lives, and confirms the preview
// dialog with OK.
class BoxCounter {
public:
    BoxCounter() : poller_([this](HWND window) { Visit(window); }, ui_test::kPollMs) {}
    int boxes() const { return boxes_; }
    int dialogs() const { return dialogs_; }

private:
    void Visit(HWND window) {
        if (seen_.size() > 0 && seen_.back() == window) return;
        seen_.push_back(window);
        if (ui_test::IsPreviewDialog(window))
            ++dialogs_;
        else
            ++boxes_;
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }

    std::atomic<int> boxes_{0};
    std::atomic<int> dialogs_{0};
    std::vector<HWND> seen_;
    test_support::DialogPoller poller_;  // last: joined before the counts go
};

std::vector<std::string> StringLookups(const stand_in::Host& host) {
    std::vector<std::string> lookups;
    for (const stand_in::CallRecord& call : host.calls())
        if (call.operation == "plugin.PIZGetIndStringPreferred") lookups.push_back(call.detail);
    return lookups;
}

// ---- The about box --------------------------------------------------------------------------

TEST(AboutBox, OfVideoPreviewShowsTheAboutTextWithTheInformationIcon) {
    TestBench bench(ui_test::UiOptions());
    ASSERT_TRUE(bench.module);
    int16_t result = -1;
    BoxView view;
    bool found = false;
    {
        BoxReader reader(L"About Video Preview", L"about-box");
        result = bench.host.RunAbout(*bench.module, ui_test::kVideoPreview);
        found = reader.found;
        view = reader.view;
    }
    ASSERT_TRUE(found) << "no about box appeared";
    ExpectBox(view, L"About Video Preview", kAboutText, kInformationIcon, bench.host.window());
    EXPECT_EQ(view.firstLineRows, 1) << "\"Version 9.0\" stays on the first line";
    EXPECT_EQ(result, kOk);
    EXPECT_EQ(bench.host.accounting().openDialogSupport, 0);
}

int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// Windows draw their caption buttons with Marlett's symbols and message boxes and dialogs
// write in Tahoma ("MS Shell Dlg"); without them the buttons show letters ("0 1 r").
TEST(MessageBoxFonts, WinesSymbolAndDialogFontsAreInstalled) {
    HDC screen = GetDC(nullptr);
    for (const wchar_t* family : {L"Marlett", L"Tahoma"}) {
        LOGFONTW wanted = {};
        wanted.lfCharSet = DEFAULT_CHARSET;
        wcsncpy(wanted.lfFaceName, family, LF_FACESIZE - 1);
        bool found = false;
        EnumFontFamiliesExW(screen, &wanted, NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
        EXPECT_TRUE(found) << test_support::Narrow(family);
    }
    ReleaseDC(nullptr, screen);
}

TEST(AboutBox, NoneForSendToDeviceNorWithoutDialogSupport) {
    TestBench bench(ui_test::UiOptions());
    ASSERT_TRUE(bench.module);
    int16_t sendResult = -1, failedResult = -1;
    int boxes = -1;
    {
        BoxCounter counter;
        sendResult = bench.host.RunAbout(*bench.module, ui_test::kSendToDevice);
        stand_in::CallFault fault;
        fault.operation = "plugin.InitializePIExpressDialogs";
        bench.host.AddCallFault(fault);
        failedResult = bench.host.RunAbout(*bench.module, ui_test::kVideoPreview);
        Sleep(500);  // time for a box to show, were one opened
        boxes = counter.boxes() + counter.dialogs();
    }
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(sendResult, kOk) << "left untouched";
    EXPECT_EQ(failedResult, kMissingService);
    EXPECT_EQ(bench.host.accounting().openDialogSupport, 0);
}

// ---- The no-device message ------------------------------------------------------------------

class NoDeviceMessage : public ::testing::TestWithParam<NoDeviceCase> {};

// Shown before the device is started, which then runs all the same and reports its failure.
TEST_P(NoDeviceMessage, ComesBeforeTheDeviceRunsAllTheSame) {
    const NoDeviceCase& c = GetParam();
    TestBench bench(ui_test::UiOptions(c.device, ""));
    ASSERT_TRUE(bench.module);
    bench.host.ClearCalls();
    BoxView view;
    bool found = false;
    bool startedBeforeBox = true;
    stand_in::CommandOutcome outcome;
    {
        BoxReader reader(L"Video Preview", Widen(std::string("no-device-") + c.name),
                         [&] { startedBeforeBox = bench.DeviceLogMentions("FWG_ChangeState(2)"); });
        outcome = bench.Run(ui_test::kSendToDevice);
        found = reader.found;
        view = reader.view;
    }
    ASSERT_TRUE(found) << "no message box appeared";
    ExpectBox(view, L"Video Preview", L"No Device Connected", kErrorIcon, bench.host.window());
    EXPECT_EQ(StringLookups(bench.host), (std::vector<std::string>{"9000/1", "9000/2"}));
    EXPECT_FALSE(bench.FrameSent());
    ExpectNoDeviceResult(c, outcome.result);
    EXPECT_FALSE(startedBeforeBox) << "the box comes before the device is started";
    if (c.device.variant != test_support::kNoDevice) {
        EXPECT_TRUE(bench.DeviceLogMentions("FWG_ChangeState(2)")) << "the device was started";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NoDeviceMessage, ui_test::NoDeviceCases(),
                         test_support::CaseName());

// ---- With a device neither command shows a message box ----------------------------------------

struct QuietCase {
    const char* name;
    const char* entryPoint;
    test_support::PluginFolderOptions device;
    int dialogs;  // preview dialogs seen (and confirmed)
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class WithDevice : public ::testing::TestWithParam<QuietCase> {};

TEST_P(WithDevice, NoMessageBoxAndTheFrameIsSent) {
    const QuietCase& c = GetParam();
    TestBench bench(ui_test::UiOptions(c.device, ""));
    ASSERT_TRUE(bench.module);
    stand_in::CommandOutcome outcome;
    int boxes = -1, dialogs = -1;
    {
        BoxCounter counter;
        outcome = bench.Run(c.entryPoint);
        boxes = counter.boxes();
        dialogs = counter.dialogs();
    }
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(dialogs, c.dialogs);
    EXPECT_EQ(outcome.result, kOk);
    EXPECT_TRUE(bench.FrameSent());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, WithDevice,
    ::testing::Values(QuietCase{"SendNtsc", ui_test::kSendToDevice, ui_test::NtscDevice(), 0},
                      QuietCase{"SendPal", ui_test::kSendToDevice, ui_test::PalDevice(), 0},
                      QuietCase{"PreviewNtsc", ui_test::kVideoPreview, ui_test::NtscDevice(), 1}),
    test_support::CaseName());

}  // namespace
