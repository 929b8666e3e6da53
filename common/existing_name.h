// What stands under a name a program is about to write over or into: a link (a symbolic link,
// a junction, or a file of several names, hard links) would take the write somewhere the name
// does not say, and a read-only file was marked by its owner as not to be written. A folder
// where another disk is mounted is a folder, not a link.
#pragma once

#include <windows.h>

#include <string>

namespace common {

enum class NameState {
    kAbsent,     // nothing under the name (a link to nothing counts as absent)
    kPlainFile,  // a file of one name only, which may be written
    kLinked,     // a link, or a file with more than one name
    kReadOnly,   // a plain file with the read-only attribute
    kFolder,
    kUnknown,  // the system could not say; error holds its code
};

struct ExistingName {
    NameState state = NameState::kAbsent;
    DWORD error = 0;
};

ExistingName ExamineName(const std::wstring& path);

// The same for a file already open under path (opened with any access), so that what was
// examined is what the handle holds.
ExistingName ExamineOpenFile(const std::wstring& path, HANDLE file);

// The full path of a path relative to the current folder; the path itself when the system
// cannot say.
std::wstring FullPath(const std::wstring& path);

// "is a link (...)", "is read-only", "is a folder, not a file", ...: what stands under the
// name, to follow it in a message.
std::string DescribeNameState(const ExistingName& name);

}  // namespace common
