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
// gives the full path with a trailing backslash, or an empty string with the system's error
// in lastError.
std::wstring EnsureOutputFolder(const std::string& relativeFolder, DWORD& lastError);

}  // namespace fwsim
