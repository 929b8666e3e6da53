// The preferences file's entries as the hosts and the command line share them. A read takes
// the file as it is, since every replace is atomic; a change holds the file's lock from its
// read to its write, so changes made at the same time are applied one after the other.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/registry/preferences_file.h"
#include "host/registry/preferences_format.h"

namespace stand_in::preferences {

enum class FileState { kRead, kAbsent, kBusy, kNotAFile, kLinked, kUnreadable, kDamaged };

struct FileReading {
    FileState state = FileState::kAbsent;
    std::vector<Entry> entries;  // what a kRead file holds
    std::string problem;         // for the other states but kAbsent, e.g. "is damaged (...)"
    bool readOnly = false;       // a kRead file that settings cannot be stored in
};

// A link is never read through (kLinked): the host keeps its settings in plain files only, so
// that what it reads and what it writes are always one file.
FileReading ReadPreferencesFile(const std::wstring& path);

// Why a lock is not held, as a problem: "is busy: another host kept it ...".
std::string LockProblem(const PreferencesLock& lock);

// "the preferences file <path> <problem>", and for a damaged file how to go on.
std::string DescribeFileProblem(const std::wstring& path, const FileReading& reading);

// Edits entries; false and a reason to leave the file as it is.
using EntriesChange = std::function<bool(std::vector<Entry>& entries, std::string& error)>;

// Under the file's lock: reads the entries (none for a missing file), lets change edit them
// and replaces the file with the result. False and a reason when the file is busy, is not a
// plain file, cannot be read or is damaged, or when the change or the write fails; the file
// is then unchanged. With keptAside, a damaged file is kept aside instead (KeepAside), its
// name put there, and the change starts from no entries.
bool ChangePreferencesFile(const std::wstring& path, const EntriesChange& change,
                           std::string& error, std::wstring* keptAside = nullptr);

}  // namespace stand_in::preferences
