#include "host/registry/preferences_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "common/system_message.h"
#include "common/utf8_text.h"

namespace stand_in::preferences {

using common::Utf8;

namespace {

constexpr wchar_t kNewSuffix[] = L".new";
constexpr wchar_t kAsideSuffix[] = L".damaged-";
constexpr DWORD kChunkBytes = 1 << 16;

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    bool Close() {
        if (!valid()) return true;
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

bool WriteAll(HANDLE file, const std::string& contents, std::string& error) {
    size_t written = 0;
    while (written < contents.size()) {
        const DWORD chunk = DWORD(std::min<size_t>(contents.size() - written, kChunkBytes));
        DWORD done = 0;
        if (!WriteFile(file, contents.data() + written, chunk, &done, nullptr) || done == 0) {
            error = common::DescribeSystemError(GetLastError());
            return false;
        }
        written += done;
    }
    return true;
}

bool WriteNewFile(const std::wstring& path, const std::string& contents, std::string& error) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        error = "cannot create " + Utf8(path) + " (" + common::DescribeSystemError(GetLastError()) + ")";
        return false;
    }
    std::string writeError;
    const bool whole = WriteAll(file.get(), contents, writeError) && FlushFileBuffers(file.get());
    if (!whole && writeError.empty()) writeError = common::DescribeSystemError(GetLastError());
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
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return ReadOutcome::kAbsent;
        }
        error = common::DescribeSystemError(code);
        return ReadOutcome::kUnreadable;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        error = common::DescribeSystemError(GetLastError());
        return ReadOutcome::kUnreadable;
    }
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
    const std::wstring newPath = path + kNewSuffix;
    if (!WriteNewFile(newPath, contents, error)) {
        DeleteFileW(newPath.c_str());
        return false;
    }
    if (!MoveFileExW(newPath.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot move " + Utf8(newPath) + " over " + Utf8(path) + " (" +
                common::DescribeSystemError(GetLastError()) + ")";
        DeleteFileW(newPath.c_str());
        return false;
    }
    return true;
}

bool KeepAside(const std::wstring& path, std::wstring& asidePath, std::string& error) {
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        asidePath = path + kAsideSuffix + std::to_wstring(n);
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
