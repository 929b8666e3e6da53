#include "firewire/device_log.h"

#include <windows.h>

#include "firewire/file_handle.h"
#include "firewire/library_files.h"

namespace fwsim {

void WriteLogLine(const std::string& text) {
    std::wstring path = LibraryFolder();
    if (path.empty()) return;
    path += Widen(kLogFileName);
    // Opened for each line, so that the log is whole however the process ends and several
    // processes can share it.
    FileHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return;
    std::string line = "[" + std::to_string(GetCurrentProcessId()) + "] " + text + "\r\n";
    DWORD written = 0;
    WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace fwsim
