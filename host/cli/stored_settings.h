// The Video Preview settings as the host keeps them for the module: a descriptor in the
// preferences file, which the host reads when it starts. The command line shows them, resets
// them, and changes them the way the dialog would before a command runs:
//
//   aspect=4:3|16:9  placement=center|crop|letterbox|crop-14:9 (at 4:3)|center|pillarbox
//   (at 16:9)|0..3  size=none|fit  par=on|off
//
// A placement is named for the aspect it is set with: the one set with it, or the stored one.
#pragma once

#include <string>
#include <vector>

#include "interface/preview_settings_contract.h"

namespace command_line {

// The position of a placement in the list of the aspect: at 4:3 "letterbox" is 2, at 16:9
// "pillarbox" is 1; "0" to "3" are positions. False and a reason that names the placements
// the aspect offers.
bool PlacementNamed(const std::string& value, uint8_t aspect, int32_t& position,
                    std::string& error);

// Readable lines: the module's settings by name, then any other descriptor as stored.
bool DescribeStoredSettings(const std::wstring& preferencesFile, std::vector<std::string>& lines,
                            std::string& error);

// The stored settings with the assignments applied and checked as ChangeStoredSettings checks
// them; nothing is written.
bool StoredSettingsAfter(const std::wstring& preferencesFile,
                         const std::vector<std::string>& assignments, StoredSettingValues& values,
                         std::string& error);

// Removes the module's settings; the next command starts from the defaults. A damaged file is
// kept aside first, under the name put in keptAside (left empty otherwise).
bool ResetStoredSettings(const std::wstring& preferencesFile, std::wstring& keptAside,
                         std::string& error);

// Applies assignments such as "placement=letterbox" under the file's lock; nothing is written
// when one is wrong.
bool ChangeStoredSettings(const std::wstring& preferencesFile,
                          const std::vector<std::string>& assignments, std::string& error);

}  // namespace command_line
