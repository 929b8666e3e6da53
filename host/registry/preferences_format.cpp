#include "host/registry/preferences_format.h"

#include <cstring>

#include "host/registry/json_text.h"

namespace stand_in::preferences {
namespace {

using json::Value;

constexpr char kMemberFormat[] = "format";
constexpr char kMemberVersion[] = "version";
constexpr char kMemberDescriptors[] = "descriptors";
constexpr char kKindInteger[] = "integer";
constexpr char kKindBoolean[] = "boolean";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kQuotedNameBytes = 64;
constexpr size_t kHexKeyDigits = 8;
constexpr char kHexKeyPrefix[] = "0x";

// Every value a file within the limits can hold; a text with more cannot be a valid file.
constexpr size_t kMaxValues = 4 + kMaxDescriptors * (1 + 2 * kMaxItems);

json::Limits ReaderLimits() {
    json::Limits limits;
    limits.maxDepth = kMaxNesting;
    limits.maxValues = kMaxValues;
    limits.maxStringBytes = 1024;
    return limits;
}

// A name from the file, quoted and cut short, for a reason that stays one readable line.
std::string Quoted(std::string_view name) {
    std::string out;
    if (name.size() <= kQuotedNameBytes) {
        json::AppendQuoted(out, name);
        return out;
    }
    size_t cut = kQuotedNameBytes;
    while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80) --cut;
    json::AppendQuoted(out, name.substr(0, cut));
    return out + "...";
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool Read(const Value& root, std::vector<Entry>& entries, std::string& reason) {
        if (root.kind != Value::Kind::kObject)
            return Fail(root, "the file holds no object", reason);
        const Value* format = nullptr;
        const Value* version = nullptr;
        const Value* descriptors = nullptr;
        for (const auto& [name, value] : root.members) {
            if (name == kMemberFormat) {
                format = &value;
            } else if (name == kMemberVersion) {
                version = &value;
            } else if (name == kMemberDescriptors) {
                descriptors = &value;
            } else {
                return Fail(value, "an unknown member " + Quoted(name), reason);
            }
        }
        if (!format || !version || !descriptors) {
            return Fail(root, "the members \"format\", \"version\" and \"descriptors\" are needed",
                        reason);
        }
        if (format->kind != Value::Kind::kString || format->text != kFormatName) {
            return Fail(*format, "not an Imagewerk host preferences file", reason);
        }
        int32_t versionNumber = 0;
        if (!ReadInteger(*version, versionNumber, reason)) return false;
        if (versionNumber != kFormatVersion) {
            return Fail(*version, "version " + std::to_string(versionNumber) + " is not known",
                        reason);
        }
        return ReadDescriptors(*descriptors, entries, reason);
    }

private:
    bool Fail(const Value& at, const std::string& what, std::string& reason) const {
        reason = json::Position(text_, at.offset) + ": " + what;
        return false;
    }

    bool ReadDescriptors(const Value& descriptors, std::vector<Entry>& entries,
                         std::string& reason) {
        if (descriptors.kind != Value::Kind::kObject) {
            return Fail(descriptors, "\"descriptors\" is not an object", reason);
        }
        if (descriptors.members.size() > kMaxDescriptors) {
            return Fail(descriptors,
                        "more than " + std::to_string(kMaxDescriptors) + " descriptors", reason);
        }
        for (const auto& [key, descriptor] : descriptors.members) {
            if (!IsValidRegistryKey(key)) {
                return Fail(descriptor,
                            "the registry key " + Quoted(key) +
                                " is empty, longer than 255 bytes or holds a NUL",
                            reason);
            }
            Entry entry;
            entry.key = key;
            if (!ReadItems(descriptor, entry, reason)) return false;
            entries.push_back(std::move(entry));
        }
        return true;
    }

    bool ReadItems(const Value& descriptor, Entry& entry, std::string& reason) {
        const std::string where = "descriptor " + Quoted(entry.key);
        if (descriptor.kind != Value::Kind::kObject) {
            return Fail(descriptor, where + " is not an object", reason);
        }
        if (descriptor.members.size() > kMaxItems) {
            return Fail(descriptor,
                        where + " holds more than " + std::to_string(kMaxItems) + " items", reason);
        }
        for (const auto& [spelledKey, itemValue] : descriptor.members) {
            Item item;
            if (!ParseItemKey(spelledKey, item.key)) {
                return Fail(itemValue,
                            where + ": " + Quoted(spelledKey) +
                                " is neither four printable characters nor 0x and eight "
                                "hexadecimal digits",
                            reason);
            }
            for (const Item& earlier : entry.items) {
                if (earlier.key == item.key) {
                    return Fail(itemValue,
                                where + ": the item " + Quoted(spelledKey) + " appears twice",
                                reason);
                }
            }
            if (!ReadItemValue(itemValue, where + ", item " + Quoted(spelledKey), item, reason)) {
                return false;
            }
            entry.items.push_back(item);
        }
        return true;
    }

    bool ReadItemValue(const Value& value, const std::string& where, Item& item,
                       std::string& reason) {
        if (value.kind != Value::Kind::kObject || value.members.size() != 1) {
            return Fail(value, where + " is not an object with one member naming its kind", reason);
        }
        const auto& [kind, content] = value.members.front();
        if (kind == kKindInteger) {
            item.kind = ItemKind::kInteger;
            return ReadInteger(content, item.value, reason);
        }
        if (kind == kKindBoolean) {
            if (content.kind != Value::Kind::kBoolean) {
                return Fail(content, where + ": a boolean must be true or false", reason);
            }
            item.kind = ItemKind::kBoolean;
            item.value = content.boolean ? 1 : 0;
            return true;
        }
        return Fail(value, where + ": the kind " + Quoted(kind) + " is not known", reason);
    }

    bool ReadInteger(const Value& value, int32_t& out, std::string& reason) {
        if (value.kind != Value::Kind::kNumber) return Fail(value, "not a number", reason);
        const std::string& digits = value.text;
        if (digits.find_first_of(".eE") != std::string::npos) {
            return Fail(value, digits + " is not a whole number", reason);
        }
        const bool negative = digits[0] == '-';
        const int64_t limit = negative ? int64_t(1) << 31 : (int64_t(1) << 31) - 1;
        int64_t magnitude = 0;
        for (size_t i = negative ? 1 : 0; i < digits.size(); ++i) {
            magnitude = magnitude * 10 + (digits[i] - '0');
            if (magnitude > limit) {
                return Fail(value, "the number is outside the signed 32-bit range", reason);
            }
        }
        out = int32_t(negative ? -magnitude : magnitude);
        return true;
    }

    static bool ParseItemKey(std::string_view spelled, uint32_t& key) {
        key = 0;
        if (spelled.size() == 4) {
            for (const char c : spelled) {
                if (c < 0x20 || c > 0x7E) return false;
                key = (key << 8) | uint8_t(c);
            }
            return true;
        }
        if (spelled.size() != std::strlen(kHexKeyPrefix) + kHexKeyDigits ||
            spelled.substr(0, 2) != kHexKeyPrefix) {
            return false;
        }
        for (const char c : spelled.substr(2)) {
            uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = uint32_t(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = uint32_t(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = uint32_t(c - 'A' + 10);
            } else {
                return false;
            }
            key = (key << 4) | digit;
        }
        return true;
    }

    std::string_view text_;
};

void AppendItem(std::string& out, const Item& item) {
    json::AppendQuoted(out, ItemKeyText(item.key));
    out += ": {";
    if (item.kind == ItemKind::kBoolean) {
        json::AppendQuoted(out, kKindBoolean);
        out += item.value ? ": true}" : ": false}";
    } else {
        json::AppendQuoted(out, kKindInteger);
        out += ": " + std::to_string(item.value) + "}";
    }
}

void AppendEntry(std::string& out, const Entry& entry) {
    out += "    ";
    json::AppendQuoted(out, entry.key);
    if (entry.items.empty()) {
        out += ": {}";
        return;
    }
    out += ": {\n";
    for (size_t i = 0; i < entry.items.size(); ++i) {
        out += "      ";
        AppendItem(out, entry.items[i]);
        out += i + 1 < entry.items.size() ? ",\n" : "\n";
    }
    out += "    }";
}

}  // namespace

bool IsValidRegistryKey(std::string_view key) {
    return !key.empty() && key.size() <= kMaxRegistryKeyBytes &&
           key.find('\0') == std::string_view::npos && json::IsValidUtf8(key);
}

std::string ItemKeyText(uint32_t key) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((key >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
            static const char kHex[] = "0123456789ABCDEF";
            text = kHexKeyPrefix;
            for (int nibble = 28; nibble >= 0; nibble -= 4) text += kHex[(key >> nibble) & 0xF];
            return text;
        }
        text += c;
    }
    return text;
}

bool ReadPreferences(std::string_view text, std::vector<Entry>& entries, std::string& reason) {
    entries.clear();
    if (text.size() > kMaxFileBytes) {
        reason = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    Value root;
    if (!json::Parse(text, ReaderLimits(), root, reason)) return false;
    if (!Reader(text).Read(root, entries, reason)) {
        entries.clear();
        return false;
    }
    return true;
}

std::string WritePreferences(const std::vector<Entry>& entries) {
    std::string out = "{\n  ";
    json::AppendQuoted(out, kMemberFormat);
    out += ": ";
    json::AppendQuoted(out, kFormatName);
    out += ",\n  ";
    json::AppendQuoted(out, kMemberVersion);
    out += ": " + std::to_string(kFormatVersion) + ",\n  ";
    json::AppendQuoted(out, kMemberDescriptors);
    if (entries.empty()) {
        out += ": {}\n}\n";
        return out;
    }
    out += ": {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        AppendEntry(out, entries[i]);
        out += i + 1 < entries.size() ? ",\n" : "\n";
    }
    out += "  }\n}\n";
    return out;
}

}  // namespace stand_in::preferences
