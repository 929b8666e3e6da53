#include "host/registry/preferences_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/existing_name.h"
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

bool NameTaken(DWORD code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

// Deletes what a host that ended without cleaning up left under one of its own names: a plain
// file of one name that nobody holds open (and, where mustBeEmpty, holds nothing, as a lock
// does not). Anything else there is left as it is: a link, a folder, a file held open or with
// data where a lock should be. False with the system's code set, or with refusal saying why
// the name is not taken over.
bool RemoveLeftover(const std::wstring& path, bool mustBeEmpty, std::string& refusal) {
    // No sharing: a holder still alive keeps the name, and reads as busy.
    const FileHandle file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        // Gone meanwhile: the next attempt may create it.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    const common::ExistingName found = common::ExamineOpenFile(path, file.get());
    LARGE_INTEGER size{};
    const bool empty = GetFileSizeEx(file.get(), &size) && size.QuadPart == 0;
    if (found.state != common::NameState::kPlainFile || (mustBeEmpty && !empty)) {
        refusal =
            (found.state == common::NameState::kPlainFile ? std::string("holds data")
                                                          : common::DescribeNameState(found)) +
            ", so it is not this program's own file and is left as it is (remove it, or "
            "choose another preferences file)";
        SetLastError(ERROR_FILE_EXISTS);
        return false;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                      sizeof(disposition)) != 0;
}

// Creates path as a new file, never opening one that exists: a leftover of this program's own
// (see RemoveLeftover) is deleted first, anything else there is refused.
HANDLE CreateExclusively(const std::wstring& path, DWORD access, DWORD flags, bool mustBeEmpty,
                         std::string& refusal) {
    HANDLE file = CreateFileW(path.c_str(), access, 0, nullptr, CREATE_NEW, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE || !NameTaken(GetLastError())) return file;
    if (!RemoveLeftover(path, mustBeEmpty, refusal)) return INVALID_HANDLE_VALUE;
    return CreateFileW(path.c_str(), access, 0, nullptr, CREATE_NEW, flags, nullptr);
}

bool WriteNewFile(const std::wstring& path, const std::string& contents, std::string& error) {
    std::string refusal;
    FileHandle file(CreateExclusively(path, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, false, refusal));
    if (!file.valid()) {
        error = "cannot create " + Utf8(path) +
                (!refusal.empty() ? ": it " + refusal
                                  : " (" + common::DescribeSystemError(GetLastError()) + ")");
        return false;
    }
    std::string writeError;
    const bool whole = WriteAll(file.get(), contents, writeError) && FlushFileBuffers(file.get());
    if (!whole && writeError.empty()) writeError = common::DescribeSystemError(GetLastError());
    if (!file.Close() && whole) writeError = common::DescribeSystemError(GetLastError());
    if (!writeError.empty()) {
        error = "cannot write " + Utf8(path) + " (" + writeError + ")";
        DeleteFileW(path.c_str());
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
    if (!CanBeReplaced(path, error)) return false;
    const std::wstring newPath = path + kNewSuffix;
    if (!WriteNewFile(newPath, contents, error)) return false;
    const DWORD code = WhileBusy(
        [&] {
            return MoveFileExW(newPath.c_str(), path.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        },
        true);
    if (code != 0) {
        error = "cannot move " + Utf8(newPath) + " over " + Utf8(path) + " (" +
                common::DescribeSystemError(code) + ")";
        DeleteFileW(newPath.c_str());
        return false;
    }
    return true;
}

PreferencesLock::PreferencesLock(const std::wstring& path) {
    const std::wstring lockPath = path + kLockSuffix;
    std::string refusal;
    const DWORD code = WhileBusy(
        [&] {
            handle_.Reset(CreateExclusively(lockPath, GENERIC_READ | GENERIC_WRITE,
                                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, true,
                                            refusal));
            return handle_.valid();
        },
        true);
    if (code == 0) {
        state_ = State::kHeld;
        return;
    }
    state_ = refusal.empty() && IsBusy(code, true) ? State::kBusy : State::kUnavailable;
    error_ = !refusal.empty()
                 ? Utf8(lockPath) + " " + refusal
                 : "cannot open " + Utf8(lockPath) + " (" + common::DescribeSystemError(code) + ")";
}

bool CanBeReplaced(const std::wstring& path, std::string& error) {
    const common::ExistingName found = common::ExamineName(path);
    switch (found.state) {
        case common::NameState::kAbsent:
        case common::NameState::kPlainFile:
        // A file another program holds cannot be looked at either: the replace waits for it,
        // and says why when it gives up.
        case common::NameState::kUnknown:
            return true;
        case common::NameState::kLinked:
            error = Utf8(path) + " " + common::DescribeNameState(found) + kLinkProblem;
            return false;
        case common::NameState::kReadOnly:
            error = Utf8(path) + " " + kReadOnlyProblem;
            return false;
        case common::NameState::kFolder:
            break;
    }
    error = Utf8(path) + " " + common::DescribeNameState(found);
    return false;
}

namespace {

// The numbers n of the "<path>.damaged-<n>" there are, lowest first.
std::vector<unsigned> KeptNumbers(const std::wstring& path) {
    constexpr size_t kMostDigits = 9;
    const std::wstring prefix = path + kAsideSuffix;
    const size_t slash = prefix.find_last_of(L"\\/");
    const std::wstring namePrefix = slash == std::wstring::npos ? prefix : prefix.substr(slash + 1);
    std::vector<unsigned> numbers;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return numbers;
    do {
        const std::wstring digits = std::wstring(found.cFileName).substr(namePrefix.size());
        if (digits.empty() || digits.size() > kMostDigits ||
            digits.find_first_not_of(L"0123456789") != std::wstring::npos || digits[0] == L'0')
            continue;
        numbers.push_back(unsigned(std::stoul(digits)));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

}  // namespace

bool KeepAside(const std::wstring& path, std::wstring& asidePath, std::string& error) {
    constexpr int kTriesAgainstOtherHosts = 100;
    std::vector<unsigned> kept = KeptNumbers(path);
    unsigned next = kept.empty() ? 1 : kept.back() + 1;
    for (int attempt = 0;; ++attempt, ++next) {
        asidePath = path + kAsideSuffix + std::to_wstring(next);
        if (MoveFileExW(path.c_str(), asidePath.c_str(), MOVEFILE_WRITE_THROUGH)) break;
        const DWORD code = GetLastError();
        if (!NameTaken(code) || attempt + 1 == kTriesAgainstOtherHosts) {
            error =
                "cannot rename it to " + Utf8(asidePath) + ": " + common::DescribeSystemError(code);
            return false;
        }
    }
    // The newest copies stay; the oldest beyond the bound go, where they are plain files (the
    // system deletes what a link leads to, not the link).
    std::string notACopy;
    for (size_t i = 0; i + kMaxDamagedCopies <= kept.size(); ++i)
        RemoveLeftover(path + kAsideSuffix + std::to_wstring(kept[i]), false, notACopy);
    return true;
}

}  // namespace stand_in::preferences
