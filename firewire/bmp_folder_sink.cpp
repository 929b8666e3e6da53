#include "firewire/bmp_folder_sink.h"

#include <cstdio>
#include <cwchar>
#include <utility>

#include "firewire/bmp_image.h"
#include "firewire/device_status.h"
#include "firewire/file_handle.h"
#include "firewire/library_files.h"
#include "interface/device_library.h"

namespace fwsim {

namespace {

constexpr wchar_t kPattern[] = L"frame-*.bmp";
constexpr int kTriesAgainstOtherWriters = 100;

// One past the highest frame number found in the folder.
uint32_t FirstFreeNumber(const std::wstring& folder) {
    uint32_t highest = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + kPattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 1;
    do {
        unsigned number = 0;
        if (std::swscanf(found.cFileName, L"frame-%u.bmp", &number) == 1 && number > highest)
            highest = number;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return highest + 1;
}

bool WriteAll(HANDLE file, const void* bytes, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

}  // namespace

BmpFolderSink::BmpFolderSink(std::string relativeFolder)
    : relativeFolder_(std::move(relativeFolder)) {}

HANDLE BmpFolderSink::CreateNextFile(const std::wstring& folder, std::string& name,
                                     DWORD& error) {
    if (nextNumber_ == 0) nextNumber_ = FirstFreeNumber(folder);
    for (int attempt = 0; attempt < kTriesAgainstOtherWriters; ++attempt) {
        char fileName[32];
        std::snprintf(fileName, sizeof(fileName), "frame-%06u.bmp", nextNumber_++);
        // CREATE_NEW: another process sharing the folder may have taken the number.
        HANDLE file = CreateFileW((folder + Widen(fileName)).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            name = fileName;
            return file;
        }
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

bool BmpFolderSink::WriteFrameFile(const std::wstring& folder, const ShownFrame& frame,
                                   std::string& name, DWORD& error) {
    FileHandle file(CreateNextFile(folder, name, error));
    if (!file.valid()) return false;
    auto headers = BmpHeadersForFrame(frame.lines);
    DWORD pixelBytes = static_cast<DWORD>(frame.lines) * device_api::kFrameLineBytes;
    if (WriteAll(file.get(), headers.data(), kBmpHeaderBytes) &&
        WriteAll(file.get(), frame.bytes, pixelBytes))
        return true;
    error = GetLastError();
    return false;
}

int32_t BmpFolderSink::Consume(const ShownFrame& frame, std::string& note) {
    DWORD error = 0;
    std::wstring folder = EnsureOutputFolder(relativeFolder_, error);
    if (folder.empty()) {
        note = "frames folder " + relativeFolder_ + " could not be made";
        return StatusFromSystemError(error);
    }
    std::string name;
    if (!WriteFrameFile(folder, frame, name, error)) {
        // A cut file would pass for a frame; only whole ones are left.
        if (!name.empty()) DeleteFileW((folder + Widen(name)).c_str());
        note = "no BMP file could be written in " + relativeFolder_;
        return StatusFromSystemError(error);
    }
    note = relativeFolder_ + "\\" + name;
    return kOk;
}

}  // namespace fwsim
