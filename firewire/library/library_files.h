// The library's own folder and the folders its outputs write to. Paths are wide, so a folder of any
// name works.
#pragma once

#include <windows.h>

#include <string>

namespace fwsim {

// Called once at process attach; every path below starts from this module's file.
void RecordLibraryInstance(HINSTANCE instance);
HINSTANCE LibraryInstance();

// The folder of FireWire.dll with its trailing backslash.
std::wstring LibraryFolder();

// Creates each missing component of a checked relative folder below the library's folder;
// gives the full path with a trailing backslash, or an empty string with why in problem, which
// names the folder of the way that failed: one that is a link (a reparse point) or a file is
// refused, since a link could lead anywhere.
std::wstring EnsureOutputFolder(const std::string& relativeFolder, std::string& problem);

}  // namespace fwsim
