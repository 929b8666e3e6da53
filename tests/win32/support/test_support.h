// What every Win32 test program needs: where the built binaries are, a fresh plug-ins folder
// and temporary folder per test, and a watchdog so that no test waits forever on a window.
//
// The watchdog closes any dialog or message box of the process that stays open longer than
// kStrayWindowSeconds. The test programs' shared main (test_main.cpp) starts it through the
// test environment, which then fails the program at its end, naming each window it closed.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "tests/shared/case_name.h"

namespace test_support {

constexpr int kStrayWindowSeconds = 20;

// The directory of the running test program (bin/ of the build tree), no trailing backslash.
std::wstring BinDirectory();
// bin/Plug-ins, where the build puts VideoPreview.iwe and FireWire.dll.
std::wstring PluginsDirectory();

// A fresh, empty folder of this test, removed with what it holds when the object ends
// (files still loaded by the process stay behind and are removed by a later run).
class TempDir {
public:
    explicit TempDir(const std::string& tag = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

// Device library variants: "" the regular bin/Plug-ins/FireWire.dll, "none" no device library
// at all, any other name bin/Plug-ins/variants/<name>/FireWire.dll.
constexpr char kRegularDevice[] = "";
constexpr char kNoDevice[] = "none";

struct PluginFolderOptions {
    std::string variant = kRegularDevice;
    std::string deviceIni;  // the text of FireWire.ini beside the library; empty: no file
};

// A per-test copy of the plug-ins folder: VideoPreview.iwe, the chosen FireWire.dll and
// FireWire.ini. Fails the current test (and gives an empty modulePath) when a file is missing.
class StagedPlugins {
public:
    explicit StagedPlugins(const PluginFolderOptions& options = {});

    const std::wstring& folder() const { return dir_.path(); }
    const std::wstring& modulePath() const { return modulePath_; }
    std::wstring deviceIniPath() const { return dir_.File(L"FireWire.ini"); }

private:
    TempDir dir_;
    std::wstring modulePath_;
};

// The command line that runs bin/imagewerk-host.exe with the arguments, each quoted.
std::wstring HostCommandLine(const std::vector<std::wstring>& arguments);

using test_cases::CaseName;

std::wstring Widen(const std::string& text);   // UTF-8 to UTF-16; "?" for text that is not UTF-8
std::string Narrow(const std::wstring& text);  // UTF-16 to UTF-8
bool WriteTextFile(const std::wstring& path, const std::string& bytes);
bool ReadTextFile(const std::wstring& path, std::string& bytes);
// Whether a file or folder is at the path.
bool Exists(const std::wstring& path);
// Opens the file, sharing only what `share` names (nothing by default), as another program
// may, until the object ends or Release is called.
class HeldOpen {
public:
    explicit HeldOpen(const std::wstring& path, DWORD share = 0);
    ~HeldOpen() { Release(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    void Release();

private:
    HANDLE handle_;
};

// A symbolic link at `link` to `target`, made on the Unix side with ln, since Wine's own
// CreateSymbolicLinkW makes nothing. Wine shows a linked folder as a reparse point and a
// linked file as the file it leads to. The target must exist.
bool MakeSymbolicLink(const std::wstring& target, const std::wstring& link);

// Appends every file below a folder to `files`, as a path relative to it after `prefix`.
void ListFiles(const std::wstring& folder, const std::wstring& prefix,
               std::vector<std::wstring>& files);

// Renames `from` over `to` as a program saving a file does. Under Wine a rename over a file
// fails while a reader holds it without sharing its deletion, as an image decoder does for
// the moment it reads: the rename is then tried again for a second. False and the system's
// code in `error` when it never succeeds.
bool RenameOver(const std::wstring& from, const std::wstring& to, DWORD* error = nullptr);

// ---- Windows of the process, for tests that drive a dialog or message box -----------------

// The window class of dialogs and message boxes alike.
constexpr wchar_t kDialogClass[] = L"#32770";

// A visible top-level window of this process with the class.
bool IsShownWindowOfThisProcess(HWND window, const std::wstring& className);
// The first visible top-level window of this process with the class (e.g. kDialogClass) and,
// when given, the caption; null when none appears within the time.
HWND WaitForWindow(const std::wstring& className, const std::wstring& caption, DWORD timeoutMs);
std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);
// Texts of the child controls of a dialog, in Z order, for reading a message box.
std::vector<std::wstring> ChildTexts(HWND dialog);
// Presses a button of a dialog the way a click does (BM_CLICK).
void ClickButton(HWND dialog, int controlId);
// The kernel handles this process holds open.
int CountKernelHandles();
// Dispatches every message waiting in this thread's queue, and returns when it is empty.
void DispatchWaitingMessages();

// Runs a driver on its own thread while the test's thread is inside a modal call, and joins
// it at the end of the scope.
class BackgroundDriver {
public:
    explicit BackgroundDriver(std::function<void()> driver);
    ~BackgroundDriver();
    BackgroundDriver(const BackgroundDriver&) = delete;
    BackgroundDriver& operator=(const BackgroundDriver&) = delete;

private:
    HANDLE thread_ = nullptr;
    std::function<void()> driver_;
};

// Calls `visit` from its own thread with each visible dialog and message box of this process,
// every `intervalMs`, until the object ends.
class DialogPoller {
public:
    DialogPoller(std::function<void(HWND)> visit, DWORD intervalMs);
    ~DialogPoller() { stop_ = true; }
    DialogPoller(const DialogPoller&) = delete;
    DialogPoller& operator=(const DialogPoller&) = delete;

private:
    static BOOL CALLBACK Visit(HWND window, LPARAM param);

    std::function<void(HWND)> visit_;
    std::atomic<bool> stop_{false};
    BackgroundDriver driver_;  // last: joined before the rest goes
};

// Turns Windows' own error boxes off and starts the watchdog; later calls do nothing.
void StartWatchdog();
// The windows the watchdog had to close so far, as "class 'caption'".
std::vector<std::string> StrayWindowsClosed();

}  // namespace test_support
