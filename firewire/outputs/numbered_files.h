// Output files named frame-NNNNNN.<extension> in one folder. The numbers go on from the highest
// one already there, so earlier output is never overwritten, not even another process's; a
// folder whose highest number is the last there can be takes no more files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "firewire/outputs/partial_file.h"

namespace fwsim {

// Why a numbered file was not written: the system's error (0 when it gave none) and a text
// for the log that names the file.
struct WriteFailure {
    DWORD error = 0;
    std::string what;
};

// "<what>: <the system's text> (error <n>)", for the log.
std::string DescribeFailure(const WriteFailure& failure);

class NumberedFiles {
public:
    explicit NumberedFiles(std::string extension);  // without the dot, e.g. "bmp"

    // Puts the file's bytes in through `fill`.
    using Filler = std::function<bool(PartialFile& file)>;

    // Writes the next numbered file of `folder` (which ends in a backslash) whole, or leaves
    // nothing behind; sets `name` when it was written.
    bool Write(const std::wstring& folder, const Filler& fill, std::string& name,
               WriteFailure& failure);

private:
    struct Highest {
        uint64_t number = 0;  // kBeyondLast when a name holds a number past the last one
        std::string name;     // the file that holds it
    };
    Highest HighestInFolder(const std::wstring& folder) const;
    // Renames the written file to the first free number from the folder's highest on.
    bool Publish(PartialFile& file, const std::wstring& folder, std::string& name,
                 WriteFailure& failure);

    std::string extension_;
    uint64_t nextNumber_ = 0;  // 0 until the folder was looked at
};

}  // namespace fwsim
