// What the device library had to say while a command ran. FireWire.dll logs to FireWire.log
// beside the module, and refuses bad settings and unusable folders only there; the command
// line shows this process's new lines after each command, as "device: ...", so that a user
// sees why no file was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace command_line {

class DeviceLogLines {
public:
    // Notes where the log beside the module ends before the command runs.
    explicit DeviceLogLines(const std::wstring& modulePath);

    // The lines this process added since, each as "device: ...".
    std::vector<std::string> NewLines() const;
    // Prints them.
    void PrintNew() const;

private:
    std::wstring logPath_;
    std::wstring oldLogPath_;  // where a full log is renamed to
    uint64_t start_ = 0;
};

}  // namespace command_line
