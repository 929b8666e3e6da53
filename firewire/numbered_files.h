// Output files named frame-NNNNNN.<extension> in one folder. The numbers go on from the highest
// one already there, so earlier output is never overwritten, not even another process's.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace fwsim {

class NumberedFiles {
public:
    explicit NumberedFiles(std::string extension);  // without the dot, e.g. "bmp"

    // Creates the next free file of `folder` (which ends in a backslash) for writing and sets
    // `name`; INVALID_HANDLE_VALUE with the system's error otherwise.
    HANDLE CreateNext(const std::wstring& folder, std::string& name, DWORD& error);

private:
    uint32_t FirstFreeNumber(const std::wstring& folder) const;

    std::string extension_;
    uint32_t nextNumber_ = 0;  // 0 until the folder was looked at
};

}  // namespace fwsim
