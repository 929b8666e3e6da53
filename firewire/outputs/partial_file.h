// An output file that only ever appears whole under its name. It is written under a temporary
// name in its own folder and renamed once every byte is in it, so a process that fails or is
// killed halfway leaves no cut file under a name that passes for output.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "common/file_handle.h"

namespace fwsim {

class PartialFile {
public:
    // A new temporary file "~frame-<process>-<n>.<extension>.partial" in folder (which ends in
    // a backslash); see created().
    PartialFile(const std::wstring& folder, const std::string& extension);
    // Deletes the temporary file unless it was published.
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    bool created() const { return made_; }

    // Writes all the bytes, in as many system calls as it takes.
    bool Append(const void* bytes, size_t size);

    // Closes the file and gives it its final name, unless a file of that name exists
    // (ERROR_ALREADY_EXISTS): nothing is ever replaced.
    bool PublishAs(const std::wstring& path);

    // The system's error of the step that failed; 0 when it gave none.
    DWORD error() const { return error_; }
    // The temporary name, without the folder.
    const std::string& name() const { return name_; }

private:
    std::wstring path_;
    std::string name_;
    common::FileHandle file_;
    DWORD error_ = 0;
    bool made_ = false;
    bool published_ = false;
};

}  // namespace fwsim
