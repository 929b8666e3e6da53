/*
 * Reads a file's state through a handle held just for the call. Any failure on the way gives a
 * default stamp with present false, so two failed looks in a row compare equal.
 */
#include "host/cli/file_stamp.h"

#include <windows.h>

#include "common/file_handle.h"

namespace command_line {

FileStamp StampOf(const std::wstring& path) {
    // Opened for its attributes alone and sharing everything, so that no writer is kept out.
    const common::FileHandle file(CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    FileStamp stamp;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return stamp;
    stamp.present = true;
    // The shift keeps the low 16 bits of the volume serial and mixes them into the top 16 bits of
    // the file index.
    stamp.identity = (uint64_t(info.dwVolumeSerialNumber) << 48) ^
                     (uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow);
    stamp.size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    stamp.written =
        uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
    return stamp;
}

}  // namespace command_line
