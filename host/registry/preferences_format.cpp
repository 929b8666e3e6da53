/*
 * Turns the text of a preferences file into entries and entries back into text. Reading takes two
 * steps: ParseStrict builds a JSON tree and refuses what the finished tree would no longer show,
 * such as a member named twice, then Reader walks the tree, checks the format's own rules and
 * fills the entries. The first breach ends the reading with a reason, and ReadPreferences then
 * empties the entries. Writing puts the text together piece by piece, with AppendQuoted escaping
 * the strings, and tests no limits. ItemKeyText and ParseItemKey must stay each other's inverse,
 * or stored item keys change on the way through the file.
 */
#include "host/registry/preferences_format.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "host/base/utf8_sequence.h"

namespace stand_in::preferences {
namespace {

// Members keep the order they are written in: the order of descriptors and items is theirs.
using Json = nlohmann::ordered_json;

// The reader matches these names and the writer puts them down, so changing one makes files
// written before unreadable.
constexpr char kMemberFormat[] = "format";
constexpr char kMemberVersion[] = "version";
constexpr char kMemberDescriptors[] = "descriptors";
constexpr char kKindInteger[] = "integer";
constexpr char kKindBoolean[] = "boolean";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Counted before escaping, so a name full of quotes or control characters comes out longer than
// this.
constexpr size_t kQuotedNameBytes = 64;
constexpr size_t kHexKeyDigits = 8;
constexpr char kHexKeyPrefix[] = "0x";

// Every value a file within the limits can hold; a text with more cannot be a valid file.
constexpr size_t kMaxValues = 4 + kMaxDescriptors * (1 + 2 * kMaxItems);

// A text as a JSON string: quotes, backslashes and control characters escaped.
void AppendQuoted(std::string& out, std::string_view utf8) {
    // Non-ASCII text stays as UTF-8, and a byte that is not valid UTF-8 becomes U+FFFD instead of
    // throwing. A text that must read back unchanged therefore has to be valid before it comes
    // here.
    out += Json(std::string(utf8)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A name from the file, quoted and cut short, for a reason that stays one readable line.
std::string Quoted(std::string_view name) {
    std::string out;
    if (name.size() <= kQuotedNameBytes) {
        AppendQuoted(out, name);
        return out;
    }
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to a character's
    // first byte. With a two-byte character at bytes 63 and 64, name[64] is a continuation, cut
    // becomes 63 and the whole character is left out.
    size_t cut = kQuotedNameBytes;
    while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80) --cut;
    AppendQuoted(out, name.substr(0, cut));
    return out + "...";
}

// "line 3, column 7" of a byte offset, both counted from 1.
std::string Position(std::string_view text, size_t offset) {
    size_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

// What the parse callback refuses: a member named twice, nesting too deep, too many values.
struct Refusal {
    std::string reason;
};

// Parses the text strictly: the library checks the grammar, UTF-8 and escapes and says where
// it stopped; its callback refuses what the library would take. The refusals name the members
// they were found in.
bool ParseStrict(std::string_view text, Json& root, std::string& reason) {
    // The library's events carry a depth but no surrounding names, so this stack follows the
    // nesting: an Open is pushed at a start and dropped at the matching end.
    struct Open {
        std::set<std::string> names;  // an object's member names so far
        std::string lastName;
    };
    std::vector<Open> open;         // the open objects and arrays, innermost last
    std::vector<std::string> path;  // the member each of them is the value of
    size_t values = 0;
    // Lists the members from the outermost in, as in: in "descriptors", "frty". The root and an
    // object directly inside an array have an empty name and are passed over.
    const auto where = [&] {
        std::string text;
        for (const std::string& name : path)
            if (!name.empty()) text += (text.empty() ? " in " : ", ") + Quoted(name);
        return text;
    };
    const Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                // open.back() is still the enclosing object here, and its lastName is the member
                // now being opened; after emplace_back it would be the new, nameless one. The path
                // grows before the depth check so that a refusal also names the member that goes
                // too deep.
                path.push_back(open.empty() ? "" : open.back().lastName);
                // The root comes with depth 0, so depth 7 is the eighth level and the last one
                // taken.
                if (size_t(depth) >= kMaxNesting)
                    throw Refusal{"objects and arrays are nested more than " +
                                  std::to_string(kMaxNesting) + " deep" + where()};
                open.emplace_back();
                break;
            case Json::parse_event_t::key: {
                const std::string& name = parsed.get_ref<const std::string&>();
                if (!open.back().names.insert(name).second)
                    throw Refusal{"the member " + Quoted(name) + " appears twice" + where()};
                open.back().lastName = name;
                break;
            }
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                open.pop_back();
                path.pop_back();
                break;
            case Json::parse_event_t::value:
                break;
        }
        if (++values > kMaxValues)
            throw Refusal{"more than " + std::to_string(kMaxValues) + " values"};
        return true;
    };
    // The library takes a NUL byte for the end of the text; JSON has no place for one.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        reason = Position(text, nul) + ": a NUL byte, which JSON does not allow";
        return false;
    }
    // A Refusal is thrown right through the parser to stop it at once; a callback that returned
    // false would only drop the value and let the parse go on. parse_error derives from
    // Json::exception, so its handler must come first to keep the position.
    try {
        root = Json::parse(text.begin(), text.end(), check);
        return true;
    } catch (const Json::parse_error& error) {
        // "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error ..."
        const std::string what = error.what();
        // The library's own position ends at the first colon and is replaced by Position's.
        // error.byte counts from 1, hence one less for an offset, and 0 is kept as 0 because
        // subtracting from it would wrap round.
        const size_t colon = what.find(": ");
        reason = Position(text, error.byte == 0 ? 0 : error.byte - 1) + ": " +
                 (colon == std::string::npos ? what : what.substr(colon + 2));
    } catch (const Json::exception& error) {
        // A number beyond the library's range: "[json.exception.out_of_range.406] number ...".
        const std::string what = error.what();
        const size_t bracket = what.find("] ");
        reason = bracket == std::string::npos ? what : what.substr(bracket + 2);
    } catch (const Refusal& refusal) {
        reason = refusal.reason;
    }
    return false;
}

std::string TypeName(const Json& value) { return value.type_name(); }

// Checks a parsed tree against the format and fills the entries from it. It holds no state and
// relies on ParseStrict for names that do not repeat within an object.
class Reader {
public:
    bool Read(const Json& root, std::vector<Entry>& entries, std::string& reason) {
        if (!root.is_object()) return Fail("the file holds no object but " + Article(root), reason);
        const Json* format = nullptr;
        const Json* version = nullptr;
        const Json* descriptors = nullptr;
        // The pointers lead into root, which outlives this call, so the members may come in any
        // order. As names do not repeat and unknown ones are refused, three set pointers mean
        // exactly these three members.
        for (const auto& [name, value] : root.items()) {
            if (name == kMemberFormat) {
                format = &value;
            } else if (name == kMemberVersion) {
                version = &value;
            } else if (name == kMemberDescriptors) {
                descriptors = &value;
            } else {
                return Fail("an unknown member " + Quoted(name), reason);
            }
        }
        if (!format || !version || !descriptors) {
            return Fail("the members \"format\", \"version\" and \"descriptors\" are needed",
                        reason);
        }
        // The format is settled before the version and the version before the descriptors, so a
        // file of another version is reported as that and not by an item it happens to fail on.
        if (!format->is_string() || format->get_ref<const std::string&>() != kFormatName) {
            return Fail("not an Imagewerk host preferences file", reason);
        }
        int32_t versionNumber = 0;
        if (!ReadInteger(*version, "\"version\"", versionNumber, reason)) return false;
        if (versionNumber != kFormatVersion) {
            return Fail("version " + std::to_string(versionNumber) + " is not known", reason);
        }
        return ReadDescriptors(*descriptors, entries, reason);
    }

private:
    static bool Fail(const std::string& what, std::string& reason) {
        reason = what;
        return false;
    }

    static std::string Article(const Json& value) {
        // find_first_of gives 0 only when the first letter is a vowel: "an array", but "a string".
        const std::string name = TypeName(value);
        return (name.find_first_of("aeiou") == 0 ? "an " : "a ") + name;
    }

    bool ReadDescriptors(const Json& descriptors, std::vector<Entry>& entries,
                         std::string& reason) {
        if (!descriptors.is_object()) {
            return Fail("\"descriptors\" is not an object", reason);
        }
        if (descriptors.size() > kMaxDescriptors) {
            return Fail("more than " + std::to_string(kMaxDescriptors) + " descriptors", reason);
        }
        for (const auto& [key, descriptor] : descriptors.items()) {
            if (!IsValidRegistryKey(key)) {
                return Fail("the registry key " + Quoted(key) +
                                " is empty, longer than 255 bytes or holds a NUL",
                            reason);
            }
            Entry entry;
            entry.key = key;
            if (!ReadItems(descriptor, entry, reason)) return false;
            // Entries added before a later one fails stay in the vector until ReadPreferences
            // clears it.
            entries.push_back(std::move(entry));
        }
        return true;
    }

    bool ReadItems(const Json& descriptor, Entry& entry, std::string& reason) {
        const std::string where = "descriptor " + Quoted(entry.key);
        if (!descriptor.is_object()) {
            return Fail(where + " is not an object", reason);
        }
        if (descriptor.size() > kMaxItems) {
            return Fail(where + " holds more than " + std::to_string(kMaxItems) + " items", reason);
        }
        for (const auto& [spelledKey, itemValue] : descriptor.items()) {
            Item item;
            if (!ParseItemKey(spelledKey, item.key)) {
                return Fail(where + ": " + Quoted(spelledKey) +
                                " is neither four printable characters nor 0x and eight "
                                "hexadecimal digits",
                            reason);
            }
            // ParseStrict compares names as spelled, so "frty" and "0x66727479" both pass there
            // although they are one code. Comparing the codes finds them.
            for (const Item& earlier : entry.items) {
                if (earlier.key == item.key) {
                    return Fail(where + ": the item " + Quoted(spelledKey) + " appears twice",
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

    bool ReadItemValue(const Json& value, const std::string& where, Item& item,
                       std::string& reason) {
        if (!value.is_object() || value.size() != 1) {
            return Fail(where + " is not an object with one member naming its kind", reason);
        }
        // The size was checked above, so begin() is the one member there is; on an empty object it
        // could not be dereferenced.
        const std::string& kind = value.begin().key();
        const Json& content = value.begin().value();
        if (kind == kKindInteger) {
            item.kind = ItemKind::kInteger;
            return ReadInteger(content, where, item.value, reason);
        }
        if (kind == kKindBoolean) {
            if (!content.is_boolean()) {
                return Fail(where + ": a boolean must be true or false", reason);
            }
            item.kind = ItemKind::kBoolean;
            item.value = content.get<bool>() ? 1 : 0;
            return true;
        }
        return Fail(where + ": the kind " + Quoted(kind) + " is not known", reason);
    }

    static bool ReadInteger(const Json& value, const std::string& where, int32_t& out,
                            std::string& reason) {
        if (!value.is_number()) return Fail(where + ": not a number", reason);
        // A fraction or an exponent makes the library store a float, so 1.0 and 1e3 are refused
        // although their values are whole.
        if (value.is_number_float()) {
            return Fail(where + ": " + value.dump() + " is not a whole number", reason);
        }
        // A number without a minus sign is held unsigned and must be compared that way: read as
        // int64_t, 18446744073709551615 would turn into -1 and pass.
        const bool fits = value.is_number_unsigned() ? value.get<uint64_t>() <= uint64_t(INT32_MAX)
                                                     : value.get<int64_t>() >= INT32_MIN &&
                                                           value.get<int64_t>() <= INT32_MAX;
        if (!fits) return Fail(where + ": the number is outside the signed 32-bit range", reason);
        out = int32_t(value.get<int64_t>());
        return true;
    }

    static bool ParseItemKey(std::string_view spelled, uint32_t& key) {
        key = 0;
        // The length picks the spelling, four bytes or ten, so no text fits both. Each character
        // moves the earlier ones up a byte: "frty" gives 0x66727479. A byte from 0x80 up fails the
        // range test whether char is signed or not.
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
        // Eight digits of four bits fill the key exactly, so nothing is shifted out. A printable
        // code spelled this way is taken too, and is written back as its four characters.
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
};

void AppendItem(std::string& out, const Item& item) {
    // Printable characters include the quote and the backslash, so a four-character key needs
    // escaping too.
    AppendQuoted(out, ItemKeyText(item.key));
    out += ": {";
    if (item.kind == ItemKind::kBoolean) {
        AppendQuoted(out, kKindBoolean);
        out += item.value ? ": true}" : ": false}";
    } else {
        AppendQuoted(out, kKindInteger);
        out += ": " + std::to_string(item.value) + "}";
    }
}

// Leaves the line open after the closing brace, because only the caller knows whether a comma
// follows.
void AppendEntry(std::string& out, const Entry& entry) {
    out += "    ";
    AppendQuoted(out, entry.key);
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

bool IsValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        // Without the return on a length of 0, the loop would stay at the same byte forever.
        const size_t length = utf8::ReadSequence(text, at).length;
        if (length == 0) return false;
        at += length;
    }
    return true;
}

}  // namespace

// The parser has already checked the UTF-8 of a key from a file. For a key from elsewhere the
// check matters because AppendQuoted would replace bad bytes, and the file would then name a
// different key.
bool IsValidRegistryKey(std::string_view key) {
    return !key.empty() && key.size() <= kMaxRegistryKeyBytes &&
           key.find('\0') == std::string_view::npos && IsValidUtf8(key);
}

std::string ItemKeyText(uint32_t key) {
    std::string text;
    // Goes from the most significant byte down. The first byte outside printable ASCII discards
    // the characters gathered so far and spells the whole code in hexadecimal: 0x66720001 gathers
    // "fr", then gives "0x66720001".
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
    // Tested before the parse, so an oversized text never becomes a tree. A byte-order mark counts
    // towards the size.
    if (text.size() > kMaxFileBytes) {
        reason = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    // Only the local view moves, so the columns in a reason are counted from after the mark.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    Json root;
    if (!ParseStrict(text, root, reason)) return false;
    if (!Reader().Read(root, entries, reason)) {
        entries.clear();
        return false;
    }
    return true;
}

// Entries beyond the limits are written without complaint, and ReadPreferences then refuses the
// text.
std::string WritePreferences(const std::vector<Entry>& entries) {
    std::string out = "{\n  ";
    AppendQuoted(out, kMemberFormat);
    out += ": ";
    AppendQuoted(out, kFormatName);
    out += ",\n  ";
    AppendQuoted(out, kMemberVersion);
    out += ": " + std::to_string(kFormatVersion) + ",\n  ";
    AppendQuoted(out, kMemberDescriptors);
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
