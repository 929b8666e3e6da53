// The stand-in host's preferences file: every descriptor registered as persistent, written
// when the host ends and read back when it starts. Platform-free, so that the reader can be
// fuzzed natively.
//
// The file is UTF-8 JSON (a leading byte-order mark is allowed, none is written):
//
//   {
//     "format": "imagewerk-host-preferences",
//     "version": 1,
//     "descriptors": {
//       "Imagewerk FireWire Export Plugin": {
//         "frty": {"integer": 0},
//         "dpar": {"boolean": true}
//       }
//     }
//   }
//
// - The root holds exactly the members "format", "version" and "descriptors".
// - "descriptors" maps each registry key (1 to 255 bytes of UTF-8, no NUL) to a descriptor.
// - A descriptor maps item keys to items, in the order the items were first put. An item key
//   is its four characters when all four are printable ASCII ("frty"), otherwise "0x" and
//   eight hexadecimal digits, the first character in the most significant byte
//   ("0x00000001"). No code appears twice in a descriptor, under either spelling.
// - An item is an object with exactly one member, which names its kind: "integer" with a
//   whole number in the signed 32-bit range (no fraction, no exponent), or "boolean" with
//   true or false.
// - No object names a member twice, and no other member, kind or value is accepted.
// - At most 256 descriptors of at most 256 items each, 8 MiB in all, nested at most 8 deep.
//
// Any breach makes the whole file unreadable, with a reason that names its place: the line and
// column of a breach of the JSON grammar, the members it lies in for any other. A half-read
// file would silently drop settings while looking loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stand_in::preferences {

enum class ItemKind : uint8_t { kInteger, kBoolean };

struct Item {
    uint32_t key = 0;
    ItemKind kind = ItemKind::kInteger;
    int32_t value = 0;  // a boolean is 0 or 1

    bool operator==(const Item& other) const {
        return key == other.key && kind == other.kind && value == other.value;
    }
};

struct Entry {
    std::string key;          // the registry key
    std::vector<Item> items;  // in the order they were first put

    bool operator==(const Entry& other) const { return key == other.key && items == other.items; }
};

constexpr char kFormatName[] = "imagewerk-host-preferences";
constexpr int32_t kFormatVersion = 1;
constexpr size_t kMaxDescriptors = 256;
constexpr size_t kMaxItems = 256;
constexpr size_t kMaxRegistryKeyBytes = 255;
constexpr size_t kMaxFileBytes = size_t(8) << 20;
constexpr size_t kMaxNesting = 8;

// 1 to 255 bytes of UTF-8 without NUL: what a registry key must be to be written and read.
bool IsValidRegistryKey(std::string_view key);

// "frty", or "0x00000001" for a code with a byte outside printable ASCII.
std::string ItemKeyText(uint32_t key);

// Gives false and a reason for a text that breaks any rule above; entries then holds nothing.
bool ReadPreferences(std::string_view text, std::vector<Entry>& entries, std::string& reason);

// The entries must keep the limits above and have valid, distinct registry keys and distinct
// item keys; the text then reads back to the same entries.
std::string WritePreferences(const std::vector<Entry>& entries);

}  // namespace stand_in::preferences
