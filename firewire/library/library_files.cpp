#include "firewire/library/library_files.h"

#include <vector>

#include "common/utf8_text.h"

namespace fwsim {

namespace {

HINSTANCE g_instance = nullptr;

bool CreateFolderStep(const std::wstring& path, DWORD& lastError) {
    if (CreateDirectoryW(path.c_str(), nullptr)) return true;
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;
    lastError = error;
    return false;
}

}  // namespace

void RecordLibraryInstance(HINSTANCE instance) { g_instance = instance; }

HINSTANCE LibraryInstance() { return g_instance; }

std::wstring LibraryFolder() {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        DWORD size = static_cast<DWORD>(name.size());
        DWORD length = GetModuleFileNameW(g_instance, name.data(), size);
        if (length == 0) return std::wstring();
        if (length < size) {
            std::wstring path(name.data(), length);
            return path.substr(0, path.find_last_of(L'\\') + 1);
        }
        name.resize(name.size() * 2);
    }
}

std::wstring EnsureOutputFolder(const std::string& relativeFolder, DWORD& lastError) {
    const std::wstring relative = common::Wide(relativeFolder).value_or(std::wstring());
    std::wstring path = LibraryFolder();
    if (relative.empty() || path.empty()) {
        lastError = ERROR_INVALID_NAME;
        return std::wstring();
    }
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find(L'\\', start);
        if (end == std::wstring::npos) end = relative.size();
        path += relative.substr(start, end - start);
        if (!CreateFolderStep(path, lastError)) return std::wstring();
        path += L'\\';
        start = end + 1;
    }
    return path;
}

}  // namespace fwsim
