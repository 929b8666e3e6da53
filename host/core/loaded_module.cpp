/*
 * Loads module files, looks up their entry points and keeps a data word for each pair of file and
 * entry point. LoadModuleFile checks the path before the system sees it and gives the library to a
 * shared LoadedModule. The words live in a map apart from the library, so a module unloaded and
 * loaded again from the same path finds its old word.
 */
#include "host/core/loaded_module.h"

#include <cwctype>
#include <map>
#include <utility>

#include "common/system_message.h"
#include "common/utf8_text.h"

namespace stand_in {

LoadedModule::LoadedModule(HMODULE library, std::wstring path)
    : library_(library), path_(std::move(path)) {}

LoadedModule::~LoadedModule() { FreeLibrary(library_); }

host_api::EntryPoint LoadedModule::Find(const std::string& entryPoint) const {
    return reinterpret_cast<host_api::EntryPoint>(
        reinterpret_cast<void (*)()>(GetProcAddress(library_, entryPoint.c_str())));
}

namespace {

// "C:\a.dll" and "\\server\share\a.dll" pass; "C:a.dll" does not, as it depends on the drive's
// current directory.
bool IsFullPath(const std::wstring& path) {
    const bool drive = path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' &&
                       (path[2] == L'\\' || path[2] == L'/');
    const bool share = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
    return drive || share;
}

// Paths are compared as the file system does: without case, either slash.
std::wstring PathKey(const std::wstring& path) {
    std::wstring key;
    for (wchar_t c : path) key += c == L'/' ? L'\\' : wchar_t(std::towlower(c));
    return key;
}

// Nothing erases entries, and a map does not move them when it grows, so pointers from DataWordFor
// stay valid.
std::map<std::pair<std::wstring, std::string>, intptr_t>& DataWords() {
    static std::map<std::pair<std::wstring, std::string>, intptr_t> words;
    return words;
}

}  // namespace

std::shared_ptr<LoadedModule> LoadModuleFile(const std::wstring& path, std::string& error) {
    if (!IsFullPath(path)) {
        error = "the module path must be a full path: " + common::Utf8(path);
        return nullptr;
    }
    // MAX_PATH includes the ending null, so 259 characters is the longest path accepted.
    if (path.size() >= MAX_PATH) {
        error = "the module path is too long: " + common::Utf8(path);
        return nullptr;
    }
    HMODULE library = LoadLibraryW(path.c_str());
    if (!library) {
        error =
            "cannot load " + common::Utf8(path) + ": " + DescribeModuleFileError(GetLastError());
        return nullptr;
    }
    return std::make_shared<LoadedModule>(library, path);
}

std::string DescribeModuleFileError(uint32_t code) {
    switch (code) {
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_BAD_FORMAT:
        case ERROR_INVALID_EXE_SIGNATURE:
        case ERROR_EXE_MARKED_INVALID:
        case ERROR_INVALID_DLL:
            return "it is not a Windows module, or it is damaged";
        default:
            return common::DescribeSystemError(code);
    }
}

intptr_t* DataWordFor(const std::wstring& modulePath, const std::string& entryPoint) {
    // A pair asked for the first time gets a new word holding zero, which HeldDataWords takes as
    // empty.
    return &DataWords()[{PathKey(modulePath), entryPoint}];
}

std::vector<intptr_t> HeldDataWords() {
    std::vector<intptr_t> held;
    for (const auto& entry : DataWords())
        if (entry.second != 0) held.push_back(entry.second);
    return held;
}

}  // namespace stand_in
