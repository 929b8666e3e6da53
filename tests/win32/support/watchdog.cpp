// The watchdog and the program-wide test environment.
#include <cstdio>
#include <map>
#include <mutex>

#include "tests/win32/support/test_environment.h"
#include "tests/win32/support/test_support.h"

namespace test_support {

namespace {

constexpr DWORD kWatchIntervalMs = 250;

// Guards the list below, which the watching thread fills and the test's thread reads.
std::mutex strayLock;
std::vector<std::string> strays;

struct Watch {
    std::map<HWND, DWORD> firstSeen;  // tick count when each open dialog was first seen
};

// `emplace` keeps the entry of a window already known, so its age runs from the first sighting and
// is not reset by each later pass.
BOOL CALLBACK NoteDialog(HWND window, LPARAM param) {
    if (IsShownWindowOfThisProcess(window, kDialogClass))
        reinterpret_cast<Watch*>(param)->firstSeen.emplace(window, GetTickCount());
    return TRUE;
}

// Cancel where the window has it, else OK (a message box), else a close request.
void Dismiss(HWND window) {
    // The messages are posted, so a window that no longer responds cannot hold up the watching
    // thread.
    if (GetDlgItem(window, IDCANCEL))
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     LPARAM(GetDlgItem(window, IDCANCEL)));
    else if (GetDlgItem(window, IDOK))
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     LPARAM(GetDlgItem(window, IDOK)));
    else
        PostMessageW(window, WM_CLOSE, 0, 0);
}

DWORD WINAPI WatchWindows(void*) {
    Watch watch;
    for (;;) {
        Sleep(kWatchIntervalMs);
        EnumWindows(NoteDialog, reinterpret_cast<LPARAM>(&watch));
        for (auto entry = watch.firstSeen.begin(); entry != watch.firstSeen.end();) {
            HWND window = entry->first;
            // A closed or hidden window is forgotten, since Windows can reuse a handle and a new
            // dialog would otherwise inherit the old one's age.
            if (!IsWindow(window) || !IsWindowVisible(window)) {
                entry = watch.firstSeen.erase(entry);
                continue;
            }
            // The unsigned difference survives the wrap of the tick count: first seen at
            // 0xFFFFF000 and now at 0x1000 gives 0x2000, or 8192 ms, which is below the limit of
            // 20000.
            if (GetTickCount() - entry->second >= DWORD(kStrayWindowSeconds) * 1000) {
                {
                    std::lock_guard<std::mutex> hold(strayLock);
                    // Class and caption are read before the window is dismissed, while it still
                    // has them.
                    strays.push_back(Narrow(ClassName(window)) + " '" + Narrow(WindowText(window)) +
                                     "'");
                }
                std::fprintf(stderr, "watchdog: closing a window left open: '%s'\n",
                             Narrow(WindowText(window)).c_str());
                Dismiss(window);
                // The window gets another full period before the next attempt, which would add a
                // second entry to the list.
                entry->second = GetTickCount();  // try again later if it stays
            }
            ++entry;
        }
    }
}

}  // namespace

void TestEnvironment::SetUp() { StartWatchdog(); }

void TestEnvironment::TearDown() {
    for (const std::string& stray : StrayWindowsClosed())
        ADD_FAILURE() << "the watchdog had to close " << stray;
}

std::vector<std::string> StrayWindowsClosed() {
    std::lock_guard<std::mutex> hold(strayLock);
    // Returns a copy made under the lock, so the caller can walk it while the thread adds more.
    return strays;
}

void StartWatchdog() {
    // The static initialiser runs once, even with several callers at a time. A failed start is not
    // tried again, but each call reports it.
    static const bool started = [] {
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
        HANDLE thread = CreateThread(nullptr, 0, WatchWindows, nullptr, 0, nullptr);
        // Closing the handle does not end the thread, which runs on until the process exits.
        if (thread) CloseHandle(thread);
        return thread != nullptr;
    }();
    if (!started) std::fprintf(stderr, "watchdog: the watching thread cannot start\n");
}

}  // namespace test_support
