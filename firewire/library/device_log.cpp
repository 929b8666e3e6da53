#include "firewire/library/device_log.h"

#include "common/existing_name.h"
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
// At the process end: how often, a millisecond apart, the turn is asked for.
constexpr int kTriesAtProcessEnd = 200;

enum class TurnWait { kUntilGiven, kAMoment };

// Waits for and holds the writers' turn on an open log for one line.
class WriterTurn {
public:
    WriterTurn(HANDLE file, TurnWait wait) : file_(file) {
        at_.Offset = kTurnByteLow;
        at_.OffsetHigh = kTurnByteHigh;
        if (wait == TurnWait::kUntilGiven) {
            held_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at_) != FALSE;
            return;
        }
        for (int i = 0; i < kTriesAtProcessEnd && !held_; ++i) {
            held_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                               &at_) != FALSE;
            if (!held_) Sleep(1);
        }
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

// Opened for each line, so that the log is whole however the process ends and several
// processes can share it. Append-only access puts every write at the end; reading is asked
// for because the lock needs it, and deleting is shared so that the log can be renamed aside
// while another writer has it open. A new log is made as a new file, so that a link left
// under its name, even one that leads nowhere, is never followed; an existing log is written
// only when it is a plain file of one name: a link or a read-only file gets no lines.
HANDLE OpenLog(const std::wstring& path) {
    constexpr DWORD kAccess = GENERIC_READ | FILE_APPEND_DATA;
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = CreateFileW(path.c_str(), kAccess, kShare, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    file = CreateFileW(path.c_str(), kAccess, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    if (common::ExamineOpenFile(path, file).state != common::NameState::kPlainFile) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// True when the line would take the log past its bound and the log was renamed aside; a log
// that cannot be (a reader holds it without sharing its deletion) grows a little more and is
// renamed at a later line. The size is the one of the file under the log's name: the file
// open here may be one that another writer has just renamed aside.
bool RenamedAsideWhenFull(const std::wstring& folder, size_t lineBytes) {
    const std::wstring log = folder + kLogFileName;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(log.c_str(), GetFileExInfoStandard, &data)) return false;
    const uint64_t size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    if (size + lineBytes <= kLongestLog) return false;
    return MoveFileExW(log.c_str(), (folder + kOldLogFileName).c_str(),
                       MOVEFILE_REPLACE_EXISTING) != FALSE;
}

void AppendLine(const std::string& text, TurnWait wait) {
    const std::wstring folder = LibraryFolder();
    if (folder.empty()) return;
    const std::string line = "[" + std::to_string(GetCurrentProcessId()) + "] " + text + "\r\n";
    // Twice at most: once more on the new log when the first one was full and renamed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        common::FileHandle file(OpenLog(folder + kLogFileName));
        if (!file.valid()) return;
        WriterTurn turn(file.get(), wait);  // without it the line is still written, at worst torn
        if (attempt == 0 && RenamedAsideWhenFull(folder, line.size())) continue;
        DWORD written = 0;
        WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
}

}  // namespace

void WriteLogLine(const std::string& text) { AppendLine(text, TurnWait::kUntilGiven); }

void WriteLogLineAtProcessEnd(const std::string& text) { AppendLine(text, TurnWait::kAMoment); }

void RepeatedLogLines::Write(const std::string& kind, const std::string& text) {
    const uint64_t now = GetTickCount64();
    Window& window = windows_[kind];
    if (window.written > 0 && now - window.startMs >= kWindowMs) Summarise(kind, window, now);
    if (window.written == 0) window.startMs = now;
    if (window.written < kLinesShown) {
        ++window.written;
        WriteLogLine(text);
    } else {
        ++window.counted;
    }
}

void RepeatedLogLines::Flush(bool all) {
    const uint64_t now = GetTickCount64();
    for (auto& [kind, window] : windows_) {
        if (window.written > 0 && (all || now - window.startMs >= kWindowMs))
            Summarise(kind, window, now);
    }
}

void RepeatedLogLines::Summarise(const std::string& kind, Window& window, uint64_t nowMs) {
    if (window.counted > 0) {
        WriteLogLine(kind + ": " + std::to_string(window.counted) + " more in " +
                     std::to_string((nowMs - window.startMs + 500) / 1000) +
                     " s, counted and not logged one by one");
    }
    window = Window{};
}

}  // namespace fwsim
