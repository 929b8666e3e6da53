#include "common/existing_name.h"

#include <vector>

#include "common/file_handle.h"
#include "common/system_message.h"

namespace common {

namespace {

// Opens the name for its attributes only, without standing in anyone's way.
HANDLE OpenForAttributes(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The path the system reached through every link, or an empty string.
std::wstring FinalPath(HANDLE handle) {
    std::vector<wchar_t> text(MAX_PATH);
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, text.data(), DWORD(text.size()),
                                                       FILE_NAME_NORMALIZED);
        if (length == 0) return std::wstring();
        if (length < text.size()) return std::wstring(text.data(), length);
        text.resize(length + 1);
    }
}

// True when the name's own last step is a link: the path reached through the file differs from
// the path reached through its folder followed by its name. A linked folder higher up changes
// both alike, so it is not taken for a link of the file.
bool LastStepIsLinked(const std::wstring& path, HANDLE file) {
    const std::wstring full = FullPath(path);
    const size_t slash = full.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 == full.size()) return false;
    const FileHandle folder(OpenForAttributes(full.substr(0, slash + 1)));
    if (!folder.valid()) return false;
    std::wstring expected = FinalPath(folder.get());
    const std::wstring reached = FinalPath(file);
    if (expected.empty() || reached.empty()) return false;
    if (expected.back() != L'\\') expected += L'\\';
    expected += full.substr(slash + 1);
    return CompareStringOrdinal(expected.c_str(), int(expected.size()), reached.c_str(),
                                int(reached.size()), TRUE) != CSTR_EQUAL;
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
    full.resize(written < length ? written : 0);
    return full.empty() ? path : full;
}

ExistingName ExamineName(const std::wstring& path) {
    const FileHandle file(OpenForAttributes(path));
    if (file.valid()) return ExamineOpenFile(path, file.get());
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return {NameState::kUnknown, error};
}

ExistingName ExamineOpenFile(const std::wstring& path, HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information))
        return {NameState::kUnknown, GetLastError()};
    // A folder is linked when it leads elsewhere; the reparse point of a mounted disk leads
    // nowhere but into that disk, and is a folder like any other.
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return {LastStepIsLinked(path, file) ? NameState::kLinked : NameState::kFolder, 0};
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if ((attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) ||
        information.nNumberOfLinks > 1 || LastStepIsLinked(path, file))
        return {NameState::kLinked, 0};
    if (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return {NameState::kReadOnly, 0};
    return {NameState::kPlainFile, 0};
}

std::string DescribeNameState(const ExistingName& name) {
    switch (name.state) {
        case NameState::kAbsent:
            return "does not exist";
        case NameState::kPlainFile:
            return "is a file";
        case NameState::kLinked:
            return "is a link (a symbolic link, a junction or a file with more than one name)";
        case NameState::kReadOnly:
            return "is read-only";
        case NameState::kFolder:
            return "is a folder, not a file";
        case NameState::kUnknown:
            break;
    }
    return "could not be examined (" + DescribeSystemError(name.error) + ")";
}

}  // namespace common
