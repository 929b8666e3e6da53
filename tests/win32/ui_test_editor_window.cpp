// The editor window as a person uses it, with the real cursor and keyboard: a file opened from
// File > Open..., the Export submenu's entries offered for an RGB document and greyed for a
// CMYK one, both commands run from the menu (the dialog answered by the test) in one session
// whose second send reaches the same device, and Follow file sending each save.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "host/cli/catalog_reading.h"
#include "host/cli/editor_window.h"
#include "host/cli/export_session.h"
#include "tests/win32/support/ffmpeg_player.h"
#include "tests/win32/support/stream_clients.h"
#include "tests/win32/support/host_process.h"
#include "tests/win32/support/image_files.h"
#include "tests/win32/ui_driver.h"

namespace {

using command_line::EditorWindow;
using test_support::TempDir;

constexpr DWORD kCommandMs = 30000;  // a command's report in the log pane, under load

// The editor and its session on a thread of their own, as the program runs them, so that the
// test can act on its windows as a person does.
class EditorUnderTest {
public:
    EditorUnderTest(const test_support::PluginFolderOptions& device, std::wstring document)
        : plugins_(device) {
        options_.pluginsFolder = plugins_.folder();
        options_.preferencesFile = dir_.File(L"preferences.json");
        thread_ = std::thread([this, document] { Run(document); });
        const DWORD start = GetTickCount();
        while (!window_ && !failed_ && GetTickCount() - start < ui_test::kAppearMs) Sleep(20);
    }
    ~EditorUnderTest() {
        if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    EditorUnderTest(const EditorUnderTest&) = delete;
    EditorUnderTest& operator=(const EditorUnderTest&) = delete;

    HWND window() const { return window_; }
    const TempDir& dir() const { return dir_; }
    const std::wstring& plugins() const { return plugins_.folder(); }
    std::wstring title() const { return test_support::WindowText(window_); }
    std::string log() const {
        return test_support::Narrow(
            test_support::WindowText(GetDlgItem(window_, command_line::kLogPaneId)));
    }
    std::string status() const {
        return test_support::Narrow(
            test_support::WindowText(GetDlgItem(window_, command_line::kStatusLineId)));
    }
    int Count(const std::string& text) const { return test_support::Occurrences(log(), text); }
    bool WaitForLog(const std::string& text, int times = 1, DWORD timeoutMs = kCommandMs) const {
        const DWORD start = GetTickCount();
        while (Count(text) < times) {
            if (GetTickCount() - start >= timeoutMs) return false;
            Sleep(ui_test::kPollMs);
        }
        return true;
    }
    // The Export submenu's entry of the command, as a position and as a menu state.
    int Position(const std::string& name) const {
        for (size_t i = 0; i < catalog_.entries.size(); ++i)
            if (catalog_.entries[i].command.name == name) return int(i);
        return -1;
    }
    bool Offered(const std::string& name) const {
        const UINT state = GetMenuState(
            GetMenu(window_), command_line::kMenuExportFirst + UINT(Position(name)), MF_BYCOMMAND);
        return state != UINT(-1) && (state & (MF_GRAYED | MF_DISABLED)) == 0;
    }

private:
    void Run(const std::wstring& document) {
        try {
            catalog_ = command_line::ReadCatalog(options_, [](const std::string&) {});
            command_line::ExportSession session(options_, false);
            EditorWindow editor(options_, session, catalog_, {});
            if (!document.empty()) editor.Open(document);
            window_ = editor.handle();
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        } catch (const std::exception& failure) {
            ADD_FAILURE() << failure.what();
        }
        failed_ = true;
    }

    test_support::StagedPlugins plugins_;
    TempDir dir_;
    command_line::Options options_;
    stand_in::Catalog catalog_;
    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

void KeyDown(WORD key, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

// Alt and a letter, as a menu's mnemonic is typed.
void PressWithAlt(WORD letter) {
    KeyDown(VK_MENU, true);
    KeyDown(letter, true);
    KeyDown(letter, false);
    KeyDown(VK_MENU, false);
    Sleep(200);
}

// Puts the editor in front with a click on its picture, as a person would.
void Focus(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    ui_test::ClickAt({(r.left + r.right) / 2, r.top + 120});
    SetForegroundWindow(window);
    Sleep(200);
}

// File > Export > the entry at `position`, by the keyboard.
void ChooseExport(HWND window, int position) {
    Focus(window);
    PressWithAlt('F');
    ui_test::PressKey('E');
    Sleep(200);
    for (int i = 0; i < position; ++i) ui_test::PressKey(VK_DOWN);
    ui_test::PressKey(VK_RETURN);
}

void TypeText(const std::wstring& text) {
    for (wchar_t c : text) {
        INPUT keys[2] = {};
        keys[0].type = keys[1].type = INPUT_KEYBOARD;
        keys[0].ki.wScan = keys[1].ki.wScan = c;
        keys[0].ki.dwFlags = KEYEVENTF_UNICODE;
        keys[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        SendInput(2, keys, sizeof(INPUT));
    }
    Sleep(200);
}

// A smooth RGB picture as a PNG file; `turn` gives another picture.
void WritePicture(const std::wstring& path, int turn, uint32_t width = 320, uint32_t height = 240) {
    test_support::ImagePage page{&GUID_WICPixelFormat24bppBGR, width, height, 3,
                                 std::vector<uint8_t>(size_t(width) * height * 3)};
    for (uint32_t i = 0; i < width * height; ++i) {
        page.pixels[i * 3] = uint8_t(turn ? 200 - i % width / 2 : i % width / 2);
        page.pixels[i * 3 + 1] = uint8_t(i / width);
        page.pixels[i * 3 + 2] = uint8_t(turn ? 60 : 180);
    }
    std::string error;
    ASSERT_TRUE(test_support::WriteImageFile(path, GUID_ContainerFormatPng, {page}, error))
        << error;
}

TEST(EditorWindow, OpensAFileChosenInTheOpenDialog) {
    EditorUnderTest editor(ui_test::NtscDevice(), L"");
    ASSERT_NE(editor.window(), nullptr);
    const std::wstring picture = editor.dir().File(L"holiday.png");
    WritePicture(picture, 0);
    EXPECT_FALSE(editor.Offered("Send Video Preview to Device")) << "no document is open yet";
    Focus(editor.window());
    PressWithAlt('F');
    ui_test::PressKey('O');
    HWND chooser = test_support::WaitForWindow(ui_test::kDialogClass, L"Open", ui_test::kAppearMs);
    ASSERT_NE(chooser, nullptr) << "no Open dialog";
    Sleep(500);
    TypeText(picture);
    ui_test::PressKey(VK_RETURN);
    ASSERT_TRUE(editor.WaitForLog("document: ")) << editor.log();
    EXPECT_EQ(editor.title(), L"holiday.png - RGB 320 x 240 - Imagewerk");
    EXPECT_TRUE(editor.Offered("Send Video Preview to Device"));
    test_support::SaveScreenshot(editor.window(), L"editor-window");
}

// A file list as the shell hands a window the files dropped on it.
HDROP DroppedFiles(const std::wstring& path) {
    const size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), path.c_str(),
                path.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return HDROP(memory);
}

// A file dropped on the window opens; File > Reload reads it again as it is now.
TEST(EditorWindow, OpensADroppedFileAndReloadsIt) {
    EditorUnderTest editor(ui_test::NtscDevice(), L"card:ntsc-720x480-rgb");
    ASSERT_NE(editor.window(), nullptr);
    const std::wstring picture = editor.dir().File(L"dropped.png");
    WritePicture(picture, 0);
    PostMessageW(editor.window(), WM_DROPFILES, WPARAM(DroppedFiles(picture)), 0);
    ASSERT_TRUE(editor.WaitForLog("document: " + test_support::Narrow(picture))) << editor.log();
    EXPECT_EQ(editor.title(), L"dropped.png - RGB 320 x 240 - Imagewerk");
    WritePicture(picture, 1, 200, 100);
    Focus(editor.window());
    PressWithAlt('F');
    ui_test::PressKey('R');
    ASSERT_TRUE(editor.WaitForLog("document: " + test_support::Narrow(picture), 2)) << editor.log();
    EXPECT_EQ(editor.title(), L"dropped.png - RGB 200 x 100 - Imagewerk");
}

struct ModeCase {
    const char* name;
    const wchar_t* document;
    bool offered;
};
const ModeCase kModes[] = {{"Rgb", L"card:pal-720x576-rgb", true},
                           {"Gray16", L"gray16:320x200", true},
                           {"Cmyk", L"cmyk:640x480", false},
                           {"Lab", L"lab:320x200", false}};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class EditorExportMenu : public ::testing::TestWithParam<ModeCase> {};

// Every command the catalogue found is in the submenu, offered as `list` says for the mode.
TEST_P(EditorExportMenu, OffersTheCommandsForTheDocumentsMode) {
    const ModeCase& mode = GetParam();
    EditorUnderTest editor(ui_test::NtscDevice(), mode.document);
    ASSERT_NE(editor.window(), nullptr);
    for (const char* name : {"Video Preview...", "Send Video Preview to Device"}) {
        ASSERT_GE(editor.Position(name), 0) << name;
        EXPECT_EQ(editor.Offered(name), mode.offered) << name;
    }
    // The submenu as a person sees it, open.
    Focus(editor.window());
    PressWithAlt('F');
    ui_test::PressKey('E');
    Sleep(500);
    test_support::SaveScreenshot(editor.window(),
                                 L"editor-export-menu-" + test_support::Widen(mode.name));
    ui_test::PressKey(VK_ESCAPE);
    ui_test::PressKey(VK_ESCAPE);
    ui_test::PressKey(VK_ESCAPE);
    // A greyed entry runs nothing.
    if (!mode.offered) {
        ChooseExport(editor.window(), editor.Position("Send Video Preview to Device"));
        Sleep(1000);
        EXPECT_EQ(editor.Count("result "), 0) << editor.log();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EditorExportMenu, ::testing::ValuesIn(kModes),
                         test_support::CaseName());

// Both commands from the menu in one session: the dialog's command with the dialog confirmed,
// then the immediate one; the second reaches the device the first started, and the log pane
// and status line say what the command line would.
TEST(EditorWindow, RunsBothCommandsInOneSession) {
    test_support::PluginFolderOptions device = ui_test::NtscDevice();
    device.deviceIni += "stream_port = " + std::to_string(test_support::FreePort()) + "\n";
    EditorUnderTest editor(device, L"card:ntsc-720x480-rgb");
    ASSERT_NE(editor.window(), nullptr);

    ChooseExport(editor.window(), editor.Position("Video Preview..."));
    HWND dialog = ui_test::WaitForPreviewDialog();
    ASSERT_NE(dialog, nullptr) << editor.log();
    ui_test::ClickControl(dialog, IDOK);
    ASSERT_TRUE(editor.WaitForLog("result 0: success")) << editor.log();
    EXPECT_NE(editor.status().find("result 0"), std::string::npos) << editor.status();

    ChooseExport(editor.window(), editor.Position("Send Video Preview to Device"));
    ASSERT_TRUE(editor.WaitForLog("result 0: success", 2)) << editor.log();
    const std::string log = editor.log();
    EXPECT_EQ(test_support::Occurrences(log, "summary: card:ntsc-720x480-rgb"), 2) << log;
    EXPECT_EQ(test_support::FramesWritten(editor.plugins()), 2);
    // One library, one device and one stream for both.
    const std::string deviceLog = test_support::DeviceLog(editor.plugins());
    EXPECT_EQ(test_support::Occurrences(deviceLog, "library: the IEEE 1394 DV device library"), 1)
        << deviceLog;
    EXPECT_EQ(test_support::Occurrences(deviceLog, "stream: listening"), 1) << deviceLog;
    EXPECT_EQ(test_support::Occurrences(deviceLog, "no stream on"), 0) << deviceLog;
}

// Follow file: the file is sent at once and again when it is saved over; the window shows the
// new picture.
TEST(EditorWindow, FollowFileSendsEverySave) {
    TempDir pictures;
    const std::wstring picture = pictures.File(L"followed.png");
    WritePicture(picture, 0);
    EditorUnderTest editor(ui_test::NtscDevice(), picture);
    ASSERT_NE(editor.window(), nullptr);
    Focus(editor.window());
    PressWithAlt('F');
    ui_test::PressKey('F');
    ASSERT_TRUE(editor.WaitForLog("followed.png  result 0: success")) << editor.log();
    EXPECT_EQ(GetMenuState(GetMenu(editor.window()), command_line::kMenuFollow, MF_BYCOMMAND) &
                  MF_CHECKED,
              UINT(MF_CHECKED));
    const std::wstring saving = pictures.File(L"followed.png.new");
    WritePicture(saving, 1);
    DWORD renameError = 0;
    ASSERT_TRUE(test_support::RenameOver(saving, picture, &renameError)) << renameError;
    ASSERT_TRUE(editor.WaitForLog("followed.png  result 0: success", 2)) << editor.log();
    EXPECT_EQ(test_support::FramesWritten(editor.plugins()), 2);
    // The second picture, with little red where the first had much, is what the window shows.
    const test_support::PaintedClient shown = test_support::PaintClient(editor.window());
    ASSERT_FALSE(shown.pixels.empty());
    EXPECT_LT(GetRValue(shown.At(shown.width / 2, shown.height / 4)), 120);
}

}  // namespace
