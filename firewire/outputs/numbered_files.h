// Output files named frame-NNNNNN.<extension> in one folder. The numbers go on from the highest
// one already there, so earlier output is never overwritten, not even another process's; a
// folder whose highest number is the last there can be takes no more files. The folder keeps
// the newest files alone: after each file written, the numbered files beyond the newest
// `kept` are removed (folders, links and files that cannot be removed are left as they are).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// What became of the older files after a file was written: how many were removed, and a
// text for the log for each one that could not be.
struct Removal {
    int removed = 0;
    std::string kept;  // "frame-000001.bmp: Access is denied. (error 5)", ...; empty for none
};

// ", 3 older removed", and the files kept with their reasons, for a sink's note.
std::string DescribeRemoval(const Removal& removal);

class NumberedFiles {
public:
    // extension without the dot, e.g. "bmp"; kept is at least 1.
    NumberedFiles(std::string extension, int kept);

    // Puts the file's bytes in through `fill`.
    using Filler = std::function<bool(PartialFile& file)>;

    // Writes the next numbered file of `folder` (which ends in a backslash) whole, or leaves
    // nothing behind; sets `name` when it was written.
    bool Write(const std::wstring& folder, const Filler& fill, std::string& name,
               WriteFailure& failure, Removal& removal);

private:
    struct Numbered {
        uint64_t number = 0;  // kBeyondLast when a name holds a number past the last one
        std::string name;
        DWORD attributes = 0;
    };
    std::vector<Numbered> NumberedInFolder(const std::wstring& folder) const;
    Numbered HighestInFolder(const std::wstring& folder) const;
    // Renames the written file to the first free number from the folder's highest on.
    bool Publish(PartialFile& file, const std::wstring& folder, std::string& name,
                 WriteFailure& failure);
    // Removes the plain numbered files older than the newest kept_.
    Removal RemoveOlder(const std::wstring& folder) const;

    std::string extension_;
    int kept_;
    uint64_t nextNumber_ = 0;  // 0 until the folder was looked at
};

}  // namespace fwsim
