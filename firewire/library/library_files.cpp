/*
 * Works out the folder the library was loaded from and makes output folders below it, one
 * component at a time. The recorded instance handle is the only shared state, and the path is
 * derived from it afresh at each call, so it has to be recorded before a path is asked for.
 * Failure comes back as an empty string.
 */
#include "firewire/library/library_files.h"

#include <optional>
#include <vector>

#include "common/existing_name.h"
#include "common/system_message.h"
#include "common/utf8_text.h"

namespace fwsim {

namespace {

HINSTANCE g_instance = nullptr;

// Makes one folder of the way, or takes the folder there; a link there (a reparse point that
// leads elsewhere) is refused, since it could lead anywhere, and so is a file.
bool CreateFolderStep(const std::wstring& path, const std::string& shown, std::string& problem) {
    // Tried without a check before it: a folder that another process makes meanwhile just takes
    // the ERROR_ALREADY_EXISTS way below.
    if (CreateDirectoryW(path.c_str(), nullptr)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        const common::ExistingName there = common::ExamineName(path);
        if (there.state == common::NameState::kFolder) return true;
        if (there.state == common::NameState::kLinked) {
            problem = shown + " is a link (a reparse point) and is not followed";
            return false;
        }
        // A name that has vanished again or cannot be examined is not called a file; it falls
        // through to the system's own error.
        if (there.state != common::NameState::kUnknown &&
            there.state != common::NameState::kAbsent) {
            problem = shown + " is a file, not a folder";
            return false;
        }
    }
    problem = shown + " could not be made (" + common::DescribeSystemError(error) + ")";
    return false;
}

}  // namespace

void RecordLibraryInstance(HINSTANCE instance) { g_instance = instance; }

HINSTANCE LibraryInstance() { return g_instance; }

std::wstring LibraryFolder() {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        DWORD size = static_cast<DWORD>(name.size());
        // A null instance would give the path of the host's executable instead of the library's.
        DWORD length = GetModuleFileNameW(g_instance, name.data(), size);
        if (length == 0) return std::wstring();
        // A length equal to the buffer's size means the path was cut off, so the buffer doubles,
        // 260 to 520 and so on, until it fits.
        if (length < size) {
            std::wstring path(name.data(), length);
            return path.substr(0, path.find_last_of(L'\\') + 1);
        }
        name.resize(name.size() * 2);
    }
}

std::wstring EnsureOutputFolder(const std::string& relativeFolder, std::string& problem) {
    const std::optional<std::wstring> relative = common::Wide(relativeFolder);
    std::wstring path = LibraryFolder();
    if (!relative || relative->empty() || path.empty()) {
        problem = "the folder's name is no UTF-8 text, or the library's folder is unknown";
        return std::wstring();
    }
    // "out\frames" is made as "out", then "out\frames"; after the last component start lies past
    // the end and the loop stops. A failing step leaves the folders made before it.
    size_t start = 0;
    while (start < relative->size()) {
        size_t end = relative->find(L'\\', start);
        if (end == std::wstring::npos) end = relative->size();
        path += relative->substr(start, end - start);
        if (!CreateFolderStep(path, common::Utf8(relative->substr(0, end)), problem))
            return std::wstring();
        path += L'\\';
        start = end + 1;
    }
    return path;
}

}  // namespace fwsim
