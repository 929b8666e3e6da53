/*
 * Turns the raw bytes of a property list into an export registration, or into the reason for
 * refusing it. ParseExportRegistration first has ReadProperties cut the list into a map from key
 * to Value, then hands that map to the checks of kind and version, names and enabling rule. The
 * chain stops at the first step that fails, and that step's reason is the one reported. The Values
 * point into the caller's bytes, which must stay alive until parsing ends; texts that reach the
 * registration are copied.
 */
#include "host/catalog/pipl_parser.h"

#include <cstdio>
#include <map>

#include "host/catalog/enabling_rule.h"

namespace catalog {

namespace {

constexpr uint16_t kListFormat = 1;
constexpr uint32_t kListVersion = 0;
// 2 bytes of format, 4 of list version and 4 of property count.
constexpr size_t kListHeaderBytes = 10;
// Vendor, key, a field that is not read here, and the stored length, 4 bytes each.
constexpr size_t kPropertyHeaderBytes = 16;
constexpr size_t kValueAlignment = 4;

constexpr uint32_t kHostVendor = FourCharCode("QXVT");
constexpr uint32_t kKeyKind = FourCharCode("kind");
constexpr uint32_t kKeyName = FourCharCode("name");
constexpr uint32_t kKeyInterfaceVersion = FourCharCode("vers");
constexpr uint32_t kKeyLocalisableName = FourCharCode("znam");
constexpr uint32_t kKeyEntryPoint = FourCharCode("wx86");
constexpr uint32_t kKeyModeFlags = FourCharCode("mode");
constexpr uint32_t kKeyEnablingExpression = FourCharCode("enbl");

// Both readers take the low byte first and go byte by byte, so p needs no alignment. The caller
// has to check the bounds.
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A property's stored value: the bytes up to its stored length, inside the resource.
struct Value {
    const uint8_t* data = nullptr;
    // Includes any padding, so a text may end before its value does.
    size_t size = 0;
};
using Properties = std::map<uint32_t, Value>;  // the host vendor's properties by key

std::string KeyText(uint32_t key) { return "'" + FourCharCodeText(key) + "'"; }

// Splits the list into the host vendor's properties. Properties of other vendors are skipped,
// as a host skips what it does not know.
bool ReadProperties(const uint8_t* bytes, size_t size, Properties& properties,
                    std::string& reason) {
    // Comes before the first read, and keeps the subtraction of offset from size below from
    // wrapping.
    if (size < kListHeaderBytes) {
        reason = "the list is shorter than its header";
        return false;
    }
    if (Read16(bytes) != kListFormat || Read32(bytes + 2) != kListVersion) {
        reason = "the list has an unknown format or list version";
        return false;
    }
    const uint32_t count = Read32(bytes + 6);
    size_t offset = kListHeaderBytes;
    // Dividing the space left avoids multiplying a count taken from the file, which could
    // overflow. A list of 42 bytes has room for 32 / 16 = 2 property headers, so a count of 3 is
    // refused before the loop starts.
    if (count > (size - offset) / kPropertyHeaderBytes) {
        reason = "the property count " + std::to_string(count) + " runs past the end of the list";
        return false;
    }
    for (uint32_t index = 0; index < count; ++index) {
        // The count check allowed for headers only, and the values of earlier properties may have
        // used up the space. offset never passes size, so the subtraction cannot wrap.
        if (size - offset < kPropertyHeaderBytes) {
            reason = "property " + std::to_string(index + 1) + " runs past the end of the list";
            return false;
        }
        const uint8_t* header = bytes + offset;
        const uint32_t vendor = Read32(header);
        const uint32_t key = Read32(header + 4);
        const uint32_t stored = Read32(header + 12);
        offset += kPropertyHeaderBytes;
        // Compared with the space left instead of adding stored to offset, a sum that could wrap
        // where size_t has 32 bits.
        if (stored > size - offset) {
            reason = "the value of " + KeyText(key) + " runs past the end of the list";
            return false;
        }
        // The next header follows the value directly, so the stored length has to cover the
        // padding as well.
        if (stored % kValueAlignment != 0) {
            reason = "the stored length of " + KeyText(key) + " is not a multiple of 4";
            return false;
        }
        // The length checks above apply to every vendor, since a bad length would misplace all
        // later headers. Duplicates are refused for the host vendor alone: emplace keeps the first
        // entry and reports that the second was not added.
        if (vendor == kHostVendor &&
            !properties.emplace(key, Value{bytes + offset, stored}).second) {
            reason = "the property " + KeyText(key) + " appears twice";
            return false;
        }
        offset += stored;
    }
    return true;
}

// Reads the first 4 bytes of a required property as a number. A longer value is accepted and its
// rest ignored; code stays untouched on failure.
bool ReadCode(const Properties& properties, uint32_t key, uint32_t& code, std::string& reason) {
    auto found = properties.find(key);
    if (found == properties.end()) {
        reason = "the required property " + KeyText(key) + " is missing";
        return false;
    }
    if (found->second.size < 4) {
        reason = "the value of " + KeyText(key) + " is shorter than 4 bytes";
        return false;
    }
    code = Read32(found->second.data);
    return true;
}

// A length byte and the characters, inside the stored value.
bool ReadCountedText(const Value& value, uint32_t key, std::string& text, std::string& reason) {
    // A value of 8 bytes with the length byte 5 needs 6 bytes, so it passes and the last two count
    // as padding; with the length byte 8 it would need 9 and is refused. The size is tested first
    // because an empty value has no length byte to read.
    if (value.size < 1 || size_t(value.data[0]) + 1 > value.size) {
        reason = "the text of " + KeyText(key) + " runs past its value";
        return false;
    }
    text.assign(reinterpret_cast<const char*>(value.data) + 1, value.data[0]);
    return true;
}

// The characters before the first zero byte, which must lie inside the stored value.
bool ReadTerminatedText(const Value& value, uint32_t key, std::string& text, std::string& reason) {
    // Bytes after the zero are ignored. A zero in first place gives an empty text and still
    // succeeds, so a caller that needs characters must check for them, as ReadNames does for the
    // entry point.
    for (size_t i = 0; i < value.size; ++i)
        if (value.data[i] == 0) {
            text.assign(reinterpret_cast<const char*>(value.data), i);
            return true;
        }
    reason = "the text of " + KeyText(key) + " has no terminating zero inside its value";
    return false;
}

bool CheckKindAndVersion(const Properties& properties, std::string& reason) {
    uint32_t kind = 0;
    uint32_t version = 0;
    if (!ReadCode(properties, kKeyKind, kind, reason) ||
        !ReadCode(properties, kKeyInterfaceVersion, version, reason))
        return false;
    if (kind != kExportModuleKind) {
        reason = "the kind " + KeyText(kind) + " is not an export module";
        return false;
    }
    // The major version is in the high 16 bits, the minor in the low: 0x00040000 is 4.0 and
    // passes, 0x00040001 is 4.1 and is refused. The major has to match exactly, while a minor may
    // not exceed the served one.
    const uint32_t major = version >> 16;
    const uint32_t minor = version & 0xFFFF;
    if (major != kServedInterfaceMajor || minor > kServedInterfaceMinor) {
        reason = "the interface version " + std::to_string(major) + "." + std::to_string(minor) +
                 " cannot be served (this host serves " + std::to_string(kServedInterfaceMajor) +
                 "." + std::to_string(kServedInterfaceMinor) + ")";
        return false;
    }
    return true;
}

bool ReadNames(const Properties& properties, ExportRegistration& registration,
               std::string& reason) {
    auto name = properties.find(kKeyName);
    if (name == properties.end()) {
        reason = "the required property 'name' is missing";
        return false;
    }
    if (!ReadCountedText(name->second, kKeyName, registration.name, reason)) return false;
    auto localisable = properties.find(kKeyLocalisableName);
    // When the property is absent the text stays empty, but a malformed one refuses the whole
    // list.
    if (localisable != properties.end() &&
        !ReadCountedText(localisable->second, kKeyLocalisableName, registration.localisableName,
                         reason))
        return false;
    auto entry = properties.find(kKeyEntryPoint);
    if (entry == properties.end()) {
        reason = "the required property 'wx86' is missing";
        return false;
    }
    if (!ReadTerminatedText(entry->second, kKeyEntryPoint, registration.entryPoint, reason))
        return false;
    if (registration.entryPoint.empty()) {
        reason = "the entry point named by 'wx86' is empty";
        return false;
    }
    return true;
}

// The enabling expression decides; the mode flags only when there is no expression.
bool ReadEnablingRule(const Properties& properties, ExportRegistration& registration,
                      std::string& reason) {
    auto expression = properties.find(kKeyEnablingExpression);
    // Once an expression is present, a failure to read or evaluate it refuses the list; the flags
    // are not tried instead.
    if (expression != properties.end()) {
        return ReadTerminatedText(expression->second, kKeyEnablingExpression,
                                  registration.enablingRule, reason) &&
               EvaluateEnablingExpression(registration.enablingRule, registration.enabledModes,
                                          reason);
    }
    auto flags = properties.find(kKeyModeFlags);
    if (flags == properties.end()) {
        reason = "neither an enabling expression ('enbl') nor mode flags ('mode') are given";
        return false;
    }
    if (flags->second.size < 2) {
        reason = "the value of 'mode' is shorter than its 16-bit flags";
        return false;
    }
    // Read high byte first, unlike the numbers that Read16 and Read32 take: the bytes 0x12 0x34
    // give 0x1234.
    const uint16_t bits = uint16_t((flags->second.data[0] << 8) | flags->second.data[1]);
    registration.enabledModes = ModesFromFlags(bits);
    registration.enablingRule = "mode flags: " + ModeNameList(registration.enabledModes);
    return true;
}

}  // namespace

RegistrationOutcome ParseExportRegistration(const uint8_t* bytes, size_t size) {
    RegistrationOutcome outcome;
    Properties properties;
    // A null pointer with size 0 may go on, because ReadProperties refuses a size below 10 before
    // it touches the bytes.
    if (bytes == nullptr && size != 0) {
        outcome.reason = "no bytes";
        return outcome;
    }
    outcome.ok = ReadProperties(bytes, size, properties, outcome.reason) &&
                 CheckKindAndVersion(properties, outcome.reason) &&
                 ReadNames(properties, outcome.registration, outcome.reason) &&
                 ReadEnablingRule(properties, outcome.registration, outcome.reason);
    // A late failure can leave names already filled in, so they are cleared and the caller gets no
    // half-read registration.
    if (!outcome.ok) outcome.registration = {};
    return outcome;
}

// Goes from the high byte to the low, so 0x41420043 gives AB\x00C. Escaping keeps the reasons
// printable when a key from the file is not text.
std::string FourCharCodeText(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned c = (code >> shift) & 0xFF;
        if (c >= 0x20 && c < 0x7F) {
            text += char(c);
        } else {
            // Room for the backslash, the x, two hex digits and the closing zero; c is at most
            // 0xFF.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

}  // namespace catalog
