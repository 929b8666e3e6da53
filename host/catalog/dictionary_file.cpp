// The dictionary of the host's language, read for the names of the catalog's commands.
// PLUGIN.dll exports only what modules call, so its dictionary reader is compiled into the
// host library as well: command names and the texts a module is handed are resolved by one
// implementation.
#include <windows.h>

#include "host/catalog/catalog.h"
#include "pluginlib/dictionary.cpp"

namespace stand_in {

bool ReadDictionaryFile(const std::wstring& path, pluginlib::Dictionary& dictionary,
                        std::string& error) {
    dictionary.clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "the dictionary file cannot be opened";
        return false;
    }
    LARGE_INTEGER size{};
    std::string text;
    bool read =
        GetFileSizeEx(file, &size) && size.QuadPart <= LONGLONG(pluginlib::kLargestDictionaryBytes);
    if (read) {
        text.assign(size_t(size.QuadPart), '\0');
        DWORD got = 0;
        read = text.empty() ||
               (ReadFile(file, &text[0], DWORD(text.size()), &got, nullptr) && got == text.size());
    }
    CloseHandle(file);
    if (!read) {
        error = "the dictionary file cannot be read, or is larger than 1 MiB";
        return false;
    }
    const size_t badLine = pluginlib::ParseDictionary(text, dictionary);
    if (badLine != 0) {
        error = "the dictionary file has a bad line " + std::to_string(badLine);
        return false;
    }
    return true;
}

}  // namespace stand_in
