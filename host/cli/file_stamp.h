// What tells one saved state of a file from another: its identity (a program that saves by
// writing a new file and renaming it over the old one gives it a new one), its size and its
// last write time.
#pragma once

#include <cstdint>
#include <string>

namespace command_line {

struct FileStamp {
    bool present = false;
    uint64_t identity = 0;  // the volume and the file's index on it
    uint64_t size = 0;
    uint64_t written = 0;  // the last write time, in the system's 100 ns units

    bool operator==(const FileStamp& other) const {
        return present == other.present && identity == other.identity && size == other.size &&
               written == other.written;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of the file now; not present when it cannot be looked at.
FileStamp StampOf(const std::wstring& path);

}  // namespace command_line
