/*
 * Wraps the Win32 calls that read, replace, lock and rename a file, and turns their error codes
 * into outcomes and text. The read's open, the lock's open and the replacing move go through
 * WhileBusy, which tries again while another process is in the way; creating the new file and
 * renaming a damaged one get a single try per name. Neither the read nor the replace takes the
 * lock itself, so a caller that reads, changes and writes back has to hold a PreferencesLock
 * across all of it.
 */
#include "host/registry/preferences_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "common/file_handle.h"
#include "common/system_message.h"
#include "common/utf8_text.h"

namespace stand_in::preferences {

using common::FileHandle;
using common::Utf8;

namespace {

// The suffixes are appended to the full path, so each of these files lies in the same folder as
// the file it belongs to and a move between them is a plain rename.
constexpr wchar_t kNewSuffix[] = L".new";
constexpr wchar_t kLockSuffix[] = L".lock";
constexpr wchar_t kAsideSuffix[] = L".damaged-";
constexpr DWORD kChunkBytes = 1 << 16;
constexpr DWORD kBusyPollMs = 20;

// Another process holds the file. Where accessDeniedToo, access denied counts as well: the
// system refuses to replace a file another process is reading with it, and to open a lock file
// its last holder is just letting go.
bool IsBusy(DWORD code, bool accessDeniedToo) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
           (accessDeniedToo && code == ERROR_ACCESS_DENIED);
}

// Repeats attempt while it fails because the file is busy, for at most kBusyWaitMs. Gives 0 on
// success, otherwise the last error code.
template <typename Attempt>
DWORD WhileBusy(Attempt attempt, bool accessDeniedToo = false) {
    // The deadline is looked at only after a failed attempt, so there is always at least one try.
    // The attempt must leave its failure in GetLastError, which is read straight after it; any
    // code that does not mean busy ends the wait at once.
    const ULONGLONG deadline = GetTickCount64() + kBusyWaitMs;
    for (;;) {
        if (attempt()) return 0;
        const DWORD code = GetLastError();
        if (!IsBusy(code, accessDeniedToo) || GetTickCount64() >= deadline) return code;
        Sleep(kBusyPollMs);
    }
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteAll(HANDLE file, const std::string& contents, std::string& error) {
    size_t written = 0;
    while (written < contents.size()) {
        const DWORD chunk = DWORD(std::min<size_t>(contents.size() - written, kChunkBytes));
        DWORD done = 0;
        // WriteFile may take fewer bytes than asked, so the loop goes on from what was really
        // written: 150000 bytes go out as 65536, 65536 and 18928 when each call takes its whole
        // chunk. A call that succeeds with 0 bytes counts as a failure, or the loop would never
        // end.
        if (!WriteFile(file, contents.data() + written, chunk, &done, nullptr) || done == 0) {
            error = common::DescribeSystemError(GetLastError());
            return false;
        }
        written += done;
    }
    return true;
}

bool WriteNewFile(const std::wstring& path, const std::string& contents, std::string& error) {
    // CREATE_ALWAYS empties a file left behind by an earlier, interrupted replace. Sharing is 0,
    // so no other process can open the file while it is incomplete.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        error = "cannot create " + Utf8(path) + " (" + common::DescribeSystemError(GetLastError()) +
                ")";
        return false;
    }
    std::string writeError;
    // Flushed before the caller renames it, so the new name cannot reach the disk ahead of the
    // contents.
    const bool whole = WriteAll(file.get(), contents, writeError) && FlushFileBuffers(file.get());
    if (!whole && writeError.empty()) writeError = common::DescribeSystemError(GetLastError());
    // Closed here and not left to the destructor, because closing can fail too and that must stop
    // the replace. An earlier write or flush error is the one kept.
    if (!file.Close() && whole) writeError = common::DescribeSystemError(GetLastError());
    if (!writeError.empty()) {
        error = "cannot write " + Utf8(path) + " (" + writeError + ")";
        return false;
    }
    return true;
}

}  // namespace

ReadOutcome ReadWholeFile(const std::wstring& path, size_t maxBytes, std::string& contents,
                          std::string& error) {
    contents.clear();
    // Tested before the open, since CreateFileW refuses a folder with access denied, which would
    // come out as kUnreadable.
    if (IsFolder(path)) {
        error = "a folder";
        return ReadOutcome::kNotAFile;
    }
    // Shared for deleting too, so a host replacing the file is not held up by this read.
    HANDLE opened = INVALID_HANDLE_VALUE;
    const DWORD code = WhileBusy([&] {
        // Sharing for writing is left out: while a program has the file open for writing this
        // fails as busy and is tried again, and once it succeeds nobody can open the file for
        // writing until the read is over.
        opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return opened != INVALID_HANDLE_VALUE;
    });
    FileHandle file(opened);
    if (!file.valid()) {
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return ReadOutcome::kAbsent;
        }
        error = common::DescribeSystemError(code);
        // Access denied is no reason to wait when reading, so it comes back at once as
        // kUnreadable. Only a sharing or lock violation that outlasts the wait gives kBusy.
        return IsBusy(code, false) ? ReadOutcome::kBusy : ReadOutcome::kUnreadable;
    }
    // Names such as NUL open successfully but have no size or contents to read as a file.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        error = "a device";
        return ReadOutcome::kNotAFile;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        error = common::DescribeSystemError(GetLastError());
        return ReadOutcome::kUnreadable;
    }
    // Compared in 64 bits before the size is narrowed to size_t and before anything is allocated.
    // A file of exactly maxBytes is still read.
    if (uint64_t(size.QuadPart) > maxBytes) return ReadOutcome::kTooLarge;
    contents.resize(size_t(size.QuadPart));
    size_t done = 0;
    while (done < contents.size()) {
        DWORD got = 0;
        const DWORD chunk = DWORD(std::min<size_t>(contents.size() - done, kChunkBytes));
        if (!ReadFile(file.get(), &contents[done], chunk, &got, nullptr)) {
            error = common::DescribeSystemError(GetLastError());
            return ReadOutcome::kUnreadable;
        }
        if (got == 0) break;  // the file shrank while being read: what is there is the file
        done += got;
    }
    contents.resize(done);
    return ReadOutcome::kRead;
}

bool ReplaceFileAtomically(const std::wstring& path, const std::string& contents,
                           std::string& error) {
    if (IsFolder(path)) {
        error = Utf8(path) + " is a folder, not a file";
        return false;
    }
    // The name is the same for every process, so two of them must not replace one path at the same
    // time.
    const std::wstring newPath = path + kNewSuffix;
    if (!WriteNewFile(newPath, contents, error)) {
        DeleteFileW(newPath.c_str());
        return false;
    }
    const DWORD code = WhileBusy(
        [&] {
            return MoveFileExW(newPath.c_str(), path.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        },
        true);
    if (code != 0) {
        error = "cannot move " + Utf8(newPath) + " over " + Utf8(path) + " (" +
                common::DescribeSystemError(code) + ")";
        // The old file is still in place under path; only the unused new one is removed.
        DeleteFileW(newPath.c_str());
        return false;
    }
    return true;
}

PreferencesLock::PreferencesLock(const std::wstring& path) {
    const std::wstring lockPath = path + kLockSuffix;
    const DWORD code = WhileBusy(
        [&] {
            // The open handle is the lock: with sharing at 0, a second open fails until this one
            // is closed. OPEN_ALWAYS lets the first comer create the file.
            handle_.Reset(CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
            return handle_.valid();
        },
        true);
    if (code == 0) {
        state_ = State::kHeld;
        return;
    }
    // Access denied that lasts for the whole wait counts as kBusy here, unlike in ReadWholeFile.
    // Other codes, such as a missing folder, give kUnavailable without waiting.
    state_ = IsBusy(code, true) ? State::kBusy : State::kUnavailable;
    error_ = "cannot open " + Utf8(lockPath) + " (" + common::DescribeSystemError(code) + ")";
}

bool KeepAside(const std::wstring& path, std::wstring& asidePath, std::string& error) {
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        asidePath = path + kAsideSuffix + std::to_wstring(n);
        // The rename itself is the test for a free name: without MOVEFILE_REPLACE_EXISTING it
        // fails when the name is taken, so no other process can slip in between a check and the
        // move. With copies 1 and 2 present, the third try gives number 3. Any other error would
        // be the same for the next number, so it ends the search.
        if (MoveFileExW(path.c_str(), asidePath.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
            error = common::DescribeSystemError(code);
            return false;
        }
    }
    error = "every name up to " + Utf8(path + kAsideSuffix) + std::to_string(kMaxDamagedCopies) +
            " is taken";
    return false;
}

}  // namespace stand_in::preferences
