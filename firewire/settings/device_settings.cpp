/*
 * Turns the text of the settings file into a DeviceSettings and a list of messages for the log.
 * ParseIniText cuts the text into entries; each is looked up in kRules by section and key, and the
 * rule's applier parses the value and stores it. An applier that refuses a value leaves the
 * settings untouched, and ApplyEntry then runs the rule's own default text through the same
 * applier. Entries are applied in the order of the file, so the last line for a key decides. A key
 * that is not in the file keeps the initial value from the struct.
 */
#include "firewire/settings/device_settings.h"

#include <map>

#include "common/utf8_text.h"
#include "firewire/settings/ini_text.h"
#include "firewire/settings/safe_folder.h"

namespace fwsim {

namespace {

// Says in words what a default-constructed DeviceSettings holds, since that is what a reading
// without text returns. It has to follow the initial values in the header.
constexpr char kDefaultsText[] =
    "an attached NTSC device at 4:3, shown in the monitor window, writing no files";

// Each applier gives false when the value is not one it knows; the default then stays.
using Applier = bool (*)(const std::string& value, DeviceSettings& settings);

// Takes the words in any case, so "Yes" and "TRUE" count. `flag` is written on success alone; a
// refused value such as "on" leaves it as it was.
bool ReadYesNo(const std::string& value, bool& flag) {
    std::string lower = ToLower(value);
    if (lower == "yes" || lower == "true" || lower == "1") {
        flag = true;
        return true;
    }
    if (lower == "no" || lower == "false" || lower == "0") {
        flag = false;
        return true;
    }
    return false;
}

// An output folder below the library's: empty writes no files; a folder that could lead
// outside, or whose name is no UTF-8 and so names no folder at all, is refused.
bool ReadFolder(const std::string& value, std::string& folder) {
    if (value.empty()) {
        folder.clear();
        return true;
    }
    // A lone "/" is not empty, so it gets here and is refused: it does not pass for "no files".
    // The check gives a verdict only, so the stored form still has to come from NormaliseFolder.
    if (!common::Wide(value) || !IsSafeRelativeFolder(value)) return false;
    folder = NormaliseFolder(value);
    return true;
}

bool ApplyStandard(const std::string& value, DeviceSettings& settings) {
    std::string lower = ToLower(value);
    if (lower == "ntsc")
        settings.standard = VideoStandard::kNtsc;
    else if (lower == "pal")
        settings.standard = VideoStandard::kPal;
    else
        return false;
    return true;
}

bool ApplyAttached(const std::string& value, DeviceSettings& settings) {
    return ReadYesNo(value, settings.attached);
}

bool ApplyAspect(const std::string& value, DeviceSettings& settings) {
    if (value == "4:3")
        settings.aspect = DisplayAspect::kStandard;
    else if (value == "16:9")
        settings.aspect = DisplayAspect::kWidescreen;
    else
        return false;
    return true;
}

bool ApplyMonitor(const std::string& value, DeviceSettings& settings) {
    return ReadYesNo(value, settings.monitor);
}

bool ApplyFramesFolder(const std::string& value, DeviceSettings& settings) {
    return ReadFolder(value, settings.framesFolder);
}

bool ApplyMonitorGuides(const std::string& value, DeviceSettings& settings) {
    return ReadYesNo(value, settings.monitorGuides);
}

bool ApplyMonitorRangeCheck(const std::string& value, DeviceSettings& settings) {
    return ReadYesNo(value, settings.monitorRangeCheck);
}

bool ApplyDvFolder(const std::string& value, DeviceSettings& settings) {
    return ReadFolder(value, settings.dvFolder);
}

// Digits with at most one decimal point, so that no locale or exponent changes the value.
bool ApplyDvSeconds(const std::string& value, DeviceSettings& settings) {
    // Counts characters, not the value: "0.000001" just fits, while "10.000000" is refused
    // although 10 is in range.
    constexpr size_t kLongestText = 8;
    if (value.size() > kLongestText) return false;
    // A scale of 0 means that no point was seen yet; after the point it is the weight of the last
    // digit read. "2.25" gives 2, then 2 + 2 * 0.1 = 2.2, then 2.2 + 5 * 0.01 = 2.25.
    double seconds = 0.0, scale = 0.0;
    bool digits = false;
    for (char c : value) {
        // A second point fails this test because scale is no longer 0, is no digit either, and so
        // ends in the refusal below.
        if (c == '.' && scale == 0.0) {
            scale = 1.0;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (scale == 0.0) {
                seconds = seconds * 10.0 + (c - '0');
            } else {
                scale /= 10.0;
                seconds += (c - '0') * scale;
            }
        } else {
            return false;
        }
    }
    // `digits` refuses a lone "."; ".5" and "5." both pass. Zero is refused, exactly 10 is
    // allowed.
    if (!digits || seconds <= 0.0 || seconds > kLongestDvSeconds) return false;
    settings.dvSeconds = seconds;
    return true;
}

// Digits only, so that no sign, space or base changes the number; false above `most`, or
// with more digits than `most` has.
bool ReadNumber(const std::string& value, int most, int& number) {
    // The length limit also keeps n from overflowing: with 65535 as `most`, no more than five
    // digits are read, so n reaches 99999 at the highest. Leading zeros count as digits: "00080"
    // is 80, "000080" is refused.
    if (value.empty() || value.size() > std::to_string(most).size()) return false;
    int n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > most) return false;
    number = n;
    return true;
}

bool ApplyKeptFrames(const std::string& value, DeviceSettings& settings) {
    int kept = 0;
    // ReadNumber lets 0 through, so the lower end of the range is checked here. Reading into a
    // local keeps a refused 0 out of the settings.
    if (!ReadNumber(value, kMostKeptFrames, kept) || kept == 0) return false;
    settings.keptFrames = kept;
    return true;
}

bool ApplyStreamPort(const std::string& value, DeviceSettings& settings) {
    constexpr int kHighestPort = 65535;
    // 0 is accepted and means no stream. ReadNumber writes its result on success alone, so the
    // setting can be passed straight in.
    return ReadNumber(value, kHighestPort, settings.streamPort);
}

// Four decimal numbers of 0 to 255 with dots between: 0.0.0.0 is every interface. Kept
// without leading zeros, which some readers of addresses take for octal. A multicast group
// (224 to 239 first) or the broadcast address 255.255.255.255 names no interface, so no
// player could ever connect to a stream there.
bool ApplyStreamAddress(const std::string& value, DeviceSettings& settings) {
    constexpr int kParts = 4, kHighestPart = 255;
    constexpr int kFirstMulticast = 224, kLastMulticast = 239;
    std::string address;
    int parts[kParts] = {};
    int count = 0;
    size_t from = 0;
    for (;;) {
        const size_t dot = value.find('.', from);
        // For the last part `dot` is npos, which as a length takes the rest of the text; otherwise
        // the part ends before the dot.
        const std::string part = value.substr(from, dot == std::string::npos ? dot : dot - from);
        int number = 0;
        // The count is tested before parts[count] is written, so a fifth part is refused instead
        // of running past the array. Empty parts, as in "1..2.3", fail in ReadNumber.
        if (count == kParts || part.size() > 3 || !ReadNumber(part, kHighestPart, number))
            return false;
        address += (count == 0 ? "" : ".") + std::to_string(number);
        parts[count++] = number;
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    // Catches addresses that end too early, such as "10.1", which leaves the loop with a count of
    // 2.
    if (count != kParts) return false;
    if (parts[0] >= kFirstMulticast && parts[0] <= kLastMulticast) return false;
    if (address == "255.255.255.255") return false;
    settings.streamAddress = address;
    return true;
}

// The display output: off (or 0), a display's number from 1, or its device name as the host's
// `displays` command shows it (\\.\DISPLAY2), compared without regard to case.
bool ApplyDisplay(const std::string& value, DeviceSettings& settings) {
    constexpr char kDevicePrefix[] = "\\\\.\\";
    constexpr size_t kLongestDeviceName = 31;  // the system's device names have 32 characters
    const std::string lower = ToLower(value);
    DisplayOutput& display = settings.display;
    int number = 0;
    // The words and the empty value are tested first, so `number` is still 0 for them and the
    // display is off. A number above the highest, such as 65, makes ReadNumber fail and is then
    // refused below for lacking the device prefix.
    if (lower == "off" || lower == "no" || lower.empty() ||
        ReadNumber(value, kHighestDisplayNumber, number)) {
        display.number = number;
        // DisplayOutput::On() is true for a number or a name, so each way of naming a display has
        // to clear the other. Otherwise "off" after an earlier line with a device name would leave
        // the display on.
        display.deviceName.clear();
        return true;
    }
    if (lower.rfind(kDevicePrefix, 0) != 0 || value.size() > kLongestDeviceName) return false;
    for (char c : value) {
        // The cast matters where char is signed: bytes of UTF-8 text above 0x7F would be negative
        // there and be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20) return false;
    }
    display.number = 0;
    // Kept as written; the lower-case copy served the tests alone.
    display.deviceName = value;
    return true;
}

bool ApplyDisplayScale(const std::string& value, DeviceSettings& settings) {
    const std::string lower = ToLower(value);
    if (lower == "fit")
        settings.display.scale = DisplayScale::kFit;
    else if (lower == "whole")
        settings.display.scale = DisplayScale::kWhole;
    else
        return false;
    return true;
}

bool ApplyDisplayGuides(const std::string& value, DeviceSettings& settings) {
    return ReadYesNo(value, settings.display.guides);
}

bool ApplyDisplayRangeCheck(const std::string& value, DeviceSettings& settings) {
    return ReadYesNo(value, settings.display.rangeCheck);
}

// ---- The DirectShow device: [device] kind and the [directshow] section ----

bool ApplyKind(const std::string& value, DeviceSettings& settings) {
    const std::string lower = ToLower(value);
    if (lower == "simulated")
        settings.kind = DeviceKind::kSimulated;
    else if (lower == "directshow")
        settings.kind = DeviceKind::kDirectShow;
    else
        return false;
    return true;
}

// Any friendly name: it is only ever compared with the names the system lists.
bool ApplyDirectShowDevice(const std::string& value, DeviceSettings& settings) {
    settings.directShowDevice = value;
    return true;
}

bool ApplyRenderer(const std::string& value, DeviceSettings& settings) {
    const std::string lower = ToLower(value);
    if (lower == "none")
        settings.renderer = PictureRenderer::kNone;
    else if (lower == "video")
        settings.renderer = PictureRenderer::kVideoRenderer;
    else if (lower == "vmr9")
        settings.renderer = PictureRenderer::kVmr9;
    else
        return false;
    return true;
}

// One known key and how to read it. Section and key must be in lower case here, because
// ParseIniText lowers both and FindRule compares exactly.
struct SettingRule {
    const char* section;
    const char* key;
    Applier apply;
    const char* expected;      // completes "... is not ..."
    const char* defaultValue;  // accepted by apply; what a bad value falls back to
};

// The defaults here serve for bad values, while the initial values in DeviceSettings serve for
// missing keys, so the two must be changed together. The limits named in the texts (10 seconds,
// 100000 frames, display 64) are written out by hand and must follow their constants. A new
// setting needs an applier and a row here.
constexpr SettingRule kRules[] = {
    {"device", "standard", ApplyStandard, "NTSC or PAL", "NTSC"},
    {"device", "attached", ApplyAttached, "yes or no", "yes"},
    {"device", "aspect", ApplyAspect, "4:3 or 16:9", "4:3"},
    {"output", "monitor", ApplyMonitor, "yes or no", "yes"},
    {"output", "frames_folder", ApplyFramesFolder,
     "a folder below the library's folder named in UTF-8 (absolute paths and \"..\" are "
     "refused)",
     ""},
    {"output", "monitor_guides", ApplyMonitorGuides, "yes or no", "no"},
    {"output", "monitor_range_check", ApplyMonitorRangeCheck, "yes or no", "no"},
    {"output", "dv_folder", ApplyDvFolder,
     "a folder below the library's folder named in UTF-8 (absolute paths and \"..\" are "
     "refused)",
     ""},
    {"output", "dv_seconds", ApplyDvSeconds, "a number of seconds above 0 and at most 10", "1"},
    {"output", "keep_frames", ApplyKeptFrames,
     "a number of frames from 1 to 100000 (the newest that each output folder keeps)", "100"},
    {"output", "stream_port", ApplyStreamPort, "a TCP port from 1 to 65535, or 0 for no stream",
     "0"},
    {"output", "stream_address", ApplyStreamAddress,
     "an IPv4 address of this machine such as 127.0.0.1, or 0.0.0.0 for every interface (no "
     "multicast or broadcast address)",
     kDefaultStreamAddress},
    {"output", "display", ApplyDisplay,
     "off, a display's number from 1 to 64 or its device name such as \\\\.\\DISPLAY2", "off"},
    {"output", "display_scale", ApplyDisplayScale, "fit or whole", "fit"},
    {"output", "display_guides", ApplyDisplayGuides, "yes or no", "no"},
    {"output", "display_range_check", ApplyDisplayRangeCheck, "yes or no", "no"},
    {"device", "kind", ApplyKind, "simulated or directshow", "simulated"},
    {"directshow", "device", ApplyDirectShowDevice, "a device's name", ""},
    {"directshow", "renderer", ApplyRenderer, "none, video or vmr9", "none"},
};

// The pointer leads into kRules, which lasts as long as the program, so it can also identify the
// setting in FirstLines. Null means an unknown key, or a known key under the wrong section.
const SettingRule* FindRule(const IniEntry& entry) {
    for (const SettingRule& rule : kRules) {
        if (entry.section == rule.section && entry.key == rule.key) return &rule;
    }
    return nullptr;
}

std::string LinePrefix(int line) {
    return std::string("settings: ") + kSettingsFileName + " line " + std::to_string(line) + ": ";
}

// The line each setting was first given in.
using FirstLines = std::map<const SettingRule*, int>;

// Applies one entry and reports what is odd about it. A repeated key with a bad value gives two
// messages, one for the repetition and one for the value.
void ApplyEntry(const IniEntry& entry, FirstLines& firstLines, SettingsReading& reading) {
    const SettingRule* rule = FindRule(entry);
    if (rule == nullptr) {
        reading.messages.push_back(LinePrefix(entry.line) + "unknown setting \"" + entry.key +
                                   "\" in [" + entry.section + "] is ignored");
        return;
    }
    const auto [first, isFirst] = firstLines.emplace(rule, entry.line);
    if (!isFirst) {
        reading.messages.push_back(LinePrefix(entry.line) + rule->key +
                                   " is set again (first in line " + std::to_string(first->second) +
                                   "); this line counts");
    }
    if (rule->apply(entry.value, reading.settings)) return;
    // Needed because an earlier line may already have changed the setting: "standard = PAL"
    // followed by "standard = SECAM" ends as NTSC, not PAL, as the last line counts even when it
    // is bad.
    rule->apply(rule->defaultValue, reading.settings);
    // An empty default, as the folders have, would show as "()" in the message.
    std::string fallback = *rule->defaultValue != '\0' ? rule->defaultValue : "none";
    reading.messages.push_back(LinePrefix(entry.line) + rule->key + " \"" + entry.value +
                               "\" is not " + rule->expected + "; the default (" + fallback +
                               ") is used");
}

}  // namespace

// Null and empty text differ: null gives one message with the reason, while an empty file gives
// the same defaults and no message. `reason` is not used when there is text.
SettingsReading ReadDeviceSettings(const std::string* text, std::string_view reason) {
    SettingsReading reading;
    if (text == nullptr) {
        reading.messages.push_back(std::string("settings: ") + kSettingsFileName + " " +
                                   std::string(reason) + "; " + kDefaultsText + " is used");
        return reading;
    }
    IniText ini = ParseIniText(*text);
    // Unreadable lines are reported before the entries are applied, so the messages as a whole
    // need not be in line order.
    for (const IniProblem& problem : ini.problems) {
        reading.messages.push_back(LinePrefix(problem.line) + "\"" + problem.text +
                                   "\" is neither [section] nor key = value; ignored");
    }
    FirstLines firstLines;
    // The order of the file must be kept here, as ApplyEntry lets a later line override an earlier
    // one.
    for (const IniEntry& entry : ini.entries) ApplyEntry(entry, firstLines, reading);
    return reading;
}

}  // namespace fwsim
