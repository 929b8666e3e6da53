// What the user-interface tests share: the test bench with a visible host window, and a driver
// that acts on the module's windows as a person does, with the real cursor and keyboard, and
// reads them back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "module/resources/resource_ids.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/plugin_under_test.h"
#include "tests/win32/support/test_bench.h"
#include "tests/win32/support/test_support.h"
#include "tests/win32/support/window_capture.h"

namespace ui_test {

using test_support::kDialogClass;
using test_support::kSendToDevice;
using test_support::kSettingsKey;
using test_support::kVideoPreview;
using test_support::TestBench;
constexpr wchar_t kDialogCaption[] = L"Video Preview";
constexpr DWORD kAppearMs = 10000;
constexpr DWORD kSettleMs = 3000;
constexpr DWORD kPollMs = 20;
// A loaded machine can hold back the dialog's thread for seconds: how long a hovered window's
// text may take, and how long one move of the cursor may go unanswered before it is made again.
constexpr DWORD kHoverMs = 15000;
constexpr DWORD kMoveHeardMs = 1000;

// ---- The device and the stored settings ---------------------------------------------------

// The simulated device of these tests writes each frame it is given into Frames beside it.
inline test_support::PluginFolderOptions NtscDevice() {
    return test_support::NtscDevice(test_support::Frames::kWritten);
}
inline test_support::PluginFolderOptions PalDevice() {
    return test_support::PalDevice(test_support::Frames::kWritten);
}

// The ways of having no device to show the frame on.
struct NoDeviceCase {
    const char* name;
    test_support::PluginFolderOptions device;
    int16_t runResult;  // what the device's start reports; 0: any failure
};
inline void PrintTo(const NoDeviceCase& c, std::ostream* os) { *os << c.name; }
inline auto NoDeviceCases() {
    return ::testing::Values(
        NoDeviceCase{"NoLibrary", test_support::NoDeviceLibrary(),
                     host_api::kResultDeviceLibraryMissing},
        NoDeviceCase{"Detached", test_support::DetachedDevice(test_support::Frames::kWritten), 0});
}
// The command's result without a device: the failure the case names, or any failure.
inline void ExpectNoDeviceResult(const NoDeviceCase& c, int16_t result) {
    if (c.runResult != 0) {
        EXPECT_EQ(result, c.runResult);
    } else {
        EXPECT_NE(result, host_api::kResultOk);
    }
}

struct Stored {
    int32_t outputMode;
    int32_t imageSize;
    int32_t placement;
    bool aspectRatio;
    bool applyPixelAspect;
};

inline std::string StoredText(const Stored& v) {
    return test_support::StoredText(v.outputMode, v.imageSize, v.placement, v.aspectRatio,
                                    v.applyPixelAspect);
}

// A preferences file with the five items; the integers may hold any value.
inline std::string PreferencesWith(const Stored& v) {
    return test_support::PreferencesWith(v.outputMode, v.imageSize, v.placement, v.aspectRatio,
                                         v.applyPixelAspect);
}

// ---- The bench ------------------------------------------------------------------------------

// The bench of these tests: nothing answers the module's windows but the test itself, and the
// host keeps its preferences in a file of the test's own, seeded with `preferences`.
inline test_support::BenchOptions UiOptions(
    const test_support::PluginFolderOptions& device = NtscDevice(),
    const std::string& preferences = "", int32_t pixelAspect = host_api::kPixelAspectOne) {
    test_support::BenchOptions options(device, preferences, pixelAspect);
    options.dialogs = test_support::Dialogs::kDrivenByTheTest;
    return options;
}

// ---- Finding and reading windows ------------------------------------------------------------

// The preview dialog, told from a message box of the same caption by its aspect ratio box.
inline bool IsPreviewDialog(HWND window) {
    return window != nullptr && GetDlgItem(window, IDC_ASPECT_RATIO) != nullptr;
}

inline HWND WaitForPreviewDialog() {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kAppearMs) {
        HWND found = test_support::WaitForWindow(kDialogClass, kDialogCaption, kPollMs);
        if (IsPreviewDialog(found) && IsWindowVisible(found)) return found;
        Sleep(kPollMs);
    }
    return nullptr;
}

inline HWND WaitForMessageBox(const std::wstring& caption, DWORD timeoutMs = kAppearMs) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        HWND found = test_support::WaitForWindow(kDialogClass, caption, kPollMs);
        if (found != nullptr && !IsPreviewDialog(found)) return found;
        Sleep(kPollMs);
    }
    return nullptr;
}

inline std::wstring ControlText(HWND dialog, int id) {
    return test_support::WindowText(GetDlgItem(dialog, id));
}
inline bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
inline bool Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != 0; }
inline int Selection(HWND dialog, int id) {
    return int(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}
inline bool Checked(HWND dialog, int id) {
    return SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
inline std::vector<std::wstring> Entries(HWND dialog, int id) {
    std::vector<std::wstring> entries;
    int count = int(SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        entries.push_back(text);
    }
    return entries;
}

inline bool WaitUntilClosed(HWND window) {
    const DWORD start = GetTickCount();
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (GetTickCount() - start >= kAppearMs) return false;
        Sleep(kPollMs);
    }
    return true;
}

// ---- Acting as a person does --------------------------------------------------------------

inline POINT CentreOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A real move of the cursor: the system then tells the window under it with WM_SETCURSOR.
inline void MoveMouseTo(POINT at) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = LONG((at.x * 65535 + GetSystemMetrics(SM_CXSCREEN) / 2) /
                       (GetSystemMetrics(SM_CXSCREEN) - 1));
    input.mi.dy = LONG((at.y * 65535 + GetSystemMetrics(SM_CYSCREEN) / 2) /
                       (GetSystemMetrics(SM_CYSCREEN) - 1));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof(input));
    Sleep(kPollMs);
}

inline POINT CursorPosition() {
    POINT at{};
    GetCursorPos(&at);
    return at;
}

// What the description box showed after the cursor was put over a point, and where the cursor
// was in the end.
struct Hovered {
    std::wstring shown;
    POINT cursor;
};

// Puts the cursor over `at` and waits until the control shows `expected`. Under load Wine now
// and then moves the cursor without the window under it ever hearing of it, and nothing tells
// it later: when the text has not followed within a second, the cursor is moved a pixel aside
// and back, until the deadline. A text that never follows the cursor over `at` still fails.
inline Hovered HoverUntilText(HWND dialog, POINT at, int id, const std::wstring& expected) {
    MoveMouseTo(at);
    const DWORD start = GetTickCount();
    DWORD moved = start;
    Hovered seen{ControlText(dialog, id), CursorPosition()};
    while (seen.shown != expected && GetTickCount() - start < kHoverMs) {
        if (GetTickCount() - moved >= kMoveHeardMs) {
            std::printf("no answer to the cursor at %ld,%ld (it is at %ld,%ld): moved again\n",
                        long(at.x), long(at.y), long(seen.cursor.x), long(seen.cursor.y));
            MoveMouseTo({at.x + 1, at.y});
            MoveMouseTo(at);
            moved = GetTickCount();
        } else {
            Sleep(kPollMs);
        }
        seen = {ControlText(dialog, id), CursorPosition()};
    }
    return seen;
}

inline void ClickAt(POINT at) {
    MoveMouseTo(at);
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, clicks, sizeof(INPUT));
    Sleep(kPollMs);
}

inline void ClickControl(HWND dialog, int id) { ClickAt(CentreOf(GetDlgItem(dialog, id))); }

// A single click, never taken as the second half of a double click, and waited for until the
// box shows it.
inline void ClickCheckBox(HWND dialog, int id) {
    Sleep(GetDoubleClickTime() + 50);
    const bool before = SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
    ClickControl(dialog, id);
    const DWORD start = GetTickCount();
    while ((SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED) == before &&
           GetTickCount() - start < kSettleMs)
        Sleep(kPollMs);
}

inline void PressKey(WORD key) {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = key;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
    Sleep(kPollMs);
}

// Picks an entry of a combo box and reports it to the dialog the way the box itself does.
inline void PickEntry(HWND dialog, int id, int position) {
    HWND box = GetDlgItem(dialog, id);
    SendMessageW(box, CB_SETCURSEL, WPARAM(position), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(box));
}

// The caption's close button, found by asking the window what lies under each point of its
// caption strip.
inline bool FindCloseButton(HWND window, POINT& at) {
    RECT r{};
    GetWindowRect(window, &r);
    const int captionBottom =
        r.top + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    for (int y = r.top; y < captionBottom; y += 2)
        for (int x = r.right - 1; x > r.right - 60; x -= 2) {
            LRESULT hit = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
            if (hit == HTCLOSE) {
                at = {x, y};
                return true;
            }
        }
    return false;
}

// ---- Driving a command ----------------------------------------------------------------------

// Runs a command on the test's thread while `driver` acts on the dialog from its own thread.
// The driver is given the dialog (null when none appeared). A dialog the driver leaves open is
// cancelled and reported.
inline stand_in::CommandOutcome RunWithDialog(test_support::TestBench& bench,
                                              const char* entryPoint,
                                              const std::function<void(HWND)>& driver) {
    bool leftOpen = false;
    stand_in::CommandOutcome outcome;
    {
        test_support::BackgroundDriver background([&] {
            HWND dialog = WaitForPreviewDialog();
            driver(dialog);
            if (dialog != nullptr && !WaitUntilClosed(dialog)) {
                leftOpen = true;
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
        });
        outcome = bench.Run(entryPoint);
    }
    EXPECT_FALSE(leftOpen) << "the driver left the dialog open";
    return outcome;
}

}  // namespace ui_test
