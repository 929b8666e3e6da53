#include "firewire/library/device_log.h"

#include <windows.h>

#include "common/file_handle.h"
#include "firewire/library/library_files.h"

namespace fwsim {

namespace {

// Writers take turns through an exclusive lock on one byte far past any real end of the log,
// so readers of the text itself are never held up. Appending alone does not keep several
// processes' lines apart: Wine moves to the end and writes as two steps, so lines were lost
// and torn.
constexpr DWORD kTurnByteLow = 0xFFFFFFFEu;
constexpr DWORD kTurnByteHigh = 0x7FFFFFFFu;

// Waits for and holds the writers' turn on an open log for one line.
class WriterTurn {
public:
    explicit WriterTurn(HANDLE file) : file_(file) {
        at_.Offset = kTurnByteLow;
        at_.OffsetHigh = kTurnByteHigh;
        held_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at_) != FALSE;
    }
    ~WriterTurn() {
        if (held_) UnlockFileEx(file_, 0, 1, 0, &at_);
    }
    WriterTurn(const WriterTurn&) = delete;
    WriterTurn& operator=(const WriterTurn&) = delete;

private:
    HANDLE file_;
    OVERLAPPED at_{};
    bool held_ = false;
};

}  // namespace

void WriteLogLine(const std::string& text) {
    std::wstring path = LibraryFolder();
    if (path.empty()) return;
    path += kLogFileName;
    // Opened for each line, so that the log is whole however the process ends and several
    // processes can share it. Append-only access puts every write at the end; reading is
    // asked for because the lock needs it.
    common::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return;
    const std::string line = "[" + std::to_string(GetCurrentProcessId()) + "] " + text + "\r\n";
    WriterTurn turn(file.get());  // without it the line is still written, at worst torn
    DWORD written = 0;
    WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace fwsim
