/*
 * Creates numbered output files and hands each back open for writing; closing the handle is the
 * caller's task. The folder is searched only at the first call, and from then on a counter in the
 * object gives the numbers, so one object serves one folder.
 */
#include "firewire/numbered_files.h"

#include <cstdio>
#include <cwchar>
#include <utility>

#include "common/utf8_text.h"

namespace fwsim {

namespace {

constexpr int kTriesAgainstOtherWriters = 100;

}  // namespace

NumberedFiles::NumberedFiles(std::string extension) : extension_(std::move(extension)) {}

// One past the highest frame number found in the folder.
uint32_t NumberedFiles::FirstFreeNumber(const std::wstring& folder) const {
    const std::wstring pattern =
        folder + L"frame-*." + common::Wide(extension_).value_or(std::wstring());
    const std::wstring numberFormat =
        L"frame-%u." + common::Wide(extension_).value_or(std::wstring());
    uint32_t highest = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    // No match, or a folder that cannot be searched: the numbers start at 1.
    if (search == INVALID_HANDLE_VALUE) return 1;
    do {
        unsigned number = 0;
        // frame-000041.bmp gives 41, so the next number is 42; a name with no number after the
        // dash changes nothing.
        if (std::swscanf(found.cFileName, numberFormat.c_str(), &number) == 1 && number > highest)
            highest = number;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return highest + 1;
}

HANDLE NumberedFiles::CreateNext(const std::wstring& folder, std::string& name, DWORD& error) {
    if (nextNumber_ == 0) nextNumber_ = FirstFreeNumber(folder);
    for (int attempt = 0; attempt < kTriesAgainstOtherWriters; ++attempt) {
        char number[16];
        // The counter moves on even if the creation then fails, so each attempt tries a new
        // number. Six digits are the least, not the limit.
        std::snprintf(number, sizeof(number), "%06u", nextNumber_++);
        const std::string fileName = "frame-" + std::string(number) + "." + extension_;
        // CREATE_NEW: another process sharing the folder may have taken the number.
        HANDLE file =
            CreateFileW((folder + common::Wide(fileName).value_or(std::wstring())).c_str(),
                        GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            name = fileName;
            return file;
        }
        error = GetLastError();
        // Only a taken name is worth another number; after the last attempt error still holds
        // ERROR_FILE_EXISTS.
        if (error != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace fwsim
