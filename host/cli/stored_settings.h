// The Video Preview settings as the host keeps them for the module: a descriptor in the
// preferences file, which the host reads when it starts. The command line shows them, resets
// them, and changes them the way the dialog would before a command runs:
//
//   aspect=4:3|16:9  placement=center|crop|letterbox|crop-14:9|pillarbox|0..3
//   size=none|fit    par=on|off
#pragma once

#include <string>
#include <vector>

namespace command_line {

// The position of a placement in its list: "letterbox" is 2, "pillarbox" 1, "2" is 2.
bool PlacementNamed(const std::string& value, int& position);

// Readable lines: the module's settings by name, then any other descriptor as stored.
bool DescribeStoredSettings(const std::wstring& preferencesFile, std::vector<std::string>& lines,
                            std::string& error);

// Removes the module's settings; the next command starts from the defaults.
bool ResetStoredSettings(const std::wstring& preferencesFile, std::string& error);

// Applies assignments such as "placement=letterbox"; nothing is written when one is wrong.
bool ChangeStoredSettings(const std::wstring& preferencesFile,
                          const std::vector<std::string>& assignments, std::string& error);

}  // namespace command_line
