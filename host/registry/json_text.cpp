/*
 * Reads JSON text into a tree of Value objects and writes strings back in quoted form. Parser is a
 * recursive descent parser whose methods share one cursor: each starts at the first character of
 * its construct and, on success, leaves the cursor just past it. The first failure ends the parse,
 * with a reason that begins with the line and column. Limits bound the nesting, the number of
 * values and the length of strings and numbers, so the input can't drive recursion or memory
 * without end. Numbers are checked for form but kept as text, which leaves conversion and range to
 * the caller.
 */
#include "host/registry/json_text.h"

#include <cstdint>

#include "host/core/utf8_sequence.h"

namespace stand_in::json {
namespace {

using utf8::kFirstSupplementary;
using utf8::kHighSurrogateFirst;
using utf8::kLowSurrogateFirst;
using utf8::kSurrogateLast;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for anything else, the end-of-text marker ParseHex4 uses as well.
int HexDigitValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits the code into groups of six bits from the low end, with the lead byte telling the length.
// U+20AC takes the three-byte branch and gives E2 82 AC. Surrogates are not checked here;
// ParseUnicodeEscape has combined or refused them before it calls this.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < kFirstSupplementary) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Good for one document, since the cursor and the value count are never set back. It holds only a
// view, so the text must outlive it.
class Parser {
public:
    Parser(std::string_view text, const Limits& limits) : text_(text), limits_(limits) {}

    bool ParseDocument(Value& root, std::string& reason) {
        SkipWhitespace();
        if (at_ == text_.size()) return Fail(at_, "no value", reason);
        if (!ParseValue(root, 0, reason)) return false;
        // Only whitespace may follow the root, so "1 2" fails at the 2.
        SkipWhitespace();
        if (at_ != text_.size()) return Fail(at_, "text after the value", reason);
        return true;
    }

private:
    // Always returns false, so that a caller can set the reason and leave in one statement.
    bool Fail(size_t offset, const std::string& what, std::string& reason) const {
        reason = Position(text_, offset) + ": " + what;
        return false;
    }

    bool AtEnd() const { return at_ >= text_.size(); }
    // Needs a character at the cursor; callers test AtEnd first or already know that one is there.
    char Peek() const { return text_[at_]; }

    void SkipWhitespace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
            ++at_;
        }
    }

    // Expects a fresh Value and a cursor already past any whitespace. The depth is the number of
    // containers around this value, 0 for the root.
    bool ParseValue(Value& out, size_t depth, std::string& reason) {
        out.offset = at_;
        // Counts containers as well as what they hold, so "[1,2]" is three values. It runs before
        // anything else, which stops a long flat array as surely as a deep one.
        if (++valueCount_ > limits_.maxValues) {
            return Fail(at_, "more than " + std::to_string(limits_.maxValues) + " values", reason);
        }
        if (AtEnd()) return Fail(at_, "the text ends where a value should be", reason);
        const char c = Peek();
        if (c == '{' || c == '[') {
            // With a limit of 2, "[[1]]" passes and "[[[1]]]" fails at the third bracket. This is
            // what bounds the recursion, and so the use of the stack.
            if (depth + 1 > limits_.maxDepth) {
                return Fail(at_, "nested more than " + std::to_string(limits_.maxDepth) + " deep",
                            reason);
            }
            return c == '{' ? ParseObject(out, depth + 1, reason)
                            : ParseArray(out, depth + 1, reason);
        }
        if (c == '"') {
            out.kind = Value::Kind::kString;
            return ParseString(out.text, reason);
        }
        if (c == '-' || IsDigit(c)) return ParseNumber(out, reason);
        if (ParseLiteral("true")) {
            out.kind = Value::Kind::kBoolean;
            out.boolean = true;
            return true;
        }
        if (ParseLiteral("false")) {
            // The flag itself is not written here, so the result relies on the Value being new.
            out.kind = Value::Kind::kBoolean;
            return true;
        }
        if (ParseLiteral("null")) {
            out.kind = Value::Kind::kNull;
            return true;
        }
        return Fail(at_, "not a value", reason);
    }

    // Compares only the length of the word. In "truex" the word matches, and the x is then refused
    // by whoever reads on after the value.
    bool ParseLiteral(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    bool ParseObject(Value& out, size_t depth, std::string& reason) {
        out.kind = Value::Kind::kObject;
        ++at_;
        SkipWhitespace();
        // The empty object is handled apart, because the loop below insists on a member name. For
        // the same reason a trailing comma, as in {"a":1,}, fails with "expected a member name".
        if (!AtEnd() && Peek() == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            SkipWhitespace();
            if (AtEnd()) return Fail(at_, "the text ends inside an object", reason);
            if (Peek() != '"') return Fail(at_, "expected a member name", reason);
            const size_t nameAt = at_;
            std::string name;
            if (!ParseString(name, reason)) return false;
            for (const auto& member : out.members) {
                if (member.first == name) {
                    return Fail(nameAt, "the member \"" + name + "\" appears twice", reason);
                }
            }
            SkipWhitespace();
            if (AtEnd()) return Fail(at_, "the text ends inside an object", reason);
            if (Peek() != ':') return Fail(at_, "expected ':'", reason);
            ++at_;
            SkipWhitespace();
            // The member is appended first and its value parsed in place. The reference stays
            // valid during the recursion, because nested calls add only to containers of their
            // own.
            out.members.emplace_back(std::move(name), Value{});
            if (!ParseValue(out.members.back().second, depth, reason)) return false;
            SkipWhitespace();
            if (AtEnd()) return Fail(at_, "the text ends inside an object", reason);
            if (Peek() == '}') {
                ++at_;
                return true;
            }
            if (Peek() != ',') return Fail(at_, "expected ',' or '}'", reason);
            ++at_;
        }
    }

    bool ParseArray(Value& out, size_t depth, std::string& reason) {
        out.kind = Value::Kind::kArray;
        ++at_;
        SkipWhitespace();
        // "[]" has to be caught here; in the loop a closing bracket would be read as a value and
        // refused, which is how "[1,]" fails.
        if (!AtEnd() && Peek() == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            SkipWhitespace();
            out.elements.emplace_back();
            if (!ParseValue(out.elements.back(), depth, reason)) return false;
            SkipWhitespace();
            if (AtEnd()) return Fail(at_, "the text ends inside an array", reason);
            if (Peek() == ']') {
                ++at_;
                return true;
            }
            if (Peek() != ',') return Fail(at_, "expected ',' or ']'", reason);
            ++at_;
        }
    }

    // Reads the digits from the highest down, so 20AC becomes 0x20AC. On failure the cursor stays
    // at the offending character, which is the place reported.
    bool ParseHex4(uint32_t& code, std::string& reason) {
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = AtEnd() ? -1 : HexDigitValue(Peek());
            if (digit < 0) return Fail(at_, "\\u needs four hexadecimal digits", reason);
            code = (code << 4) | uint32_t(digit);
            ++at_;
        }
        return true;
    }

    bool ParseUnicodeEscape(std::string& out, std::string& reason) {
        const size_t escapeAt = at_ - 2;
        uint32_t code = 0;
        if (!ParseHex4(code, reason)) return false;
        if (code >= kLowSurrogateFirst && code <= kSurrogateLast) {
            return Fail(escapeAt, "a low surrogate without a high one", reason);
        }
        if (code >= kHighSurrogateFirst && code < kLowSurrogateFirst) {
            if (text_.substr(at_, 2) != "\\u") {
                return Fail(escapeAt, "a high surrogate without a low one", reason);
            }
            at_ += 2;
            uint32_t low = 0;
            if (!ParseHex4(low, reason)) return false;
            if (low < kLowSurrogateFirst || low > kSurrogateLast) {
                return Fail(escapeAt, "a high surrogate without a low one", reason);
            }
            code = kFirstSupplementary + ((code - kHighSurrogateFirst) << 10) +
                   (low - kLowSurrogateFirst);
        }
        AppendUtf8(out, code);
        return true;
    }

    bool ParseEscape(std::string& out, std::string& reason) {
        if (AtEnd()) return Fail(at_, "the text ends inside a string", reason);
        const char c = Peek();
        ++at_;
        switch (c) {
            case '"':
                out += '"';
                return true;
            case '\\':
                out += '\\';
                return true;
            case '/':
                out += '/';
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                return ParseUnicodeEscape(out, reason);
            default:
                // The cursor has already passed the letter, so two back is the backslash.
                return Fail(at_ - 2, "an unknown escape", reason);
        }
    }

    // Starts on the opening quote and appends the decoded text to out, which must be empty because
    // its size is what the limit is measured against.
    bool ParseString(std::string& out, std::string& reason) {
        const size_t start = at_;
        ++at_;
        for (;;) {
            if (AtEnd()) return Fail(start, "the string is not closed", reason);
            if (out.size() > limits_.maxStringBytes) {
                return Fail(
                    start,
                    "a string longer than " + std::to_string(limits_.maxStringBytes) + " bytes",
                    reason);
            }
            const auto c = uint8_t(Peek());
            if (c == '"') {
                ++at_;
                return true;
            }
            // Raw line breaks and tabs are refused too; in a string they have to be written as
            // escapes.
            if (c < 0x20) return Fail(at_, "a control character inside a string", reason);
            if (c == '\\') {
                ++at_;
                if (!ParseEscape(out, reason)) return false;
                continue;
            }
            // Takes a whole sequence at a time, so a truncated or malformed one is refused before
            // any of its bytes are copied.
            const size_t length = utf8::ReadSequence(text_, at_).length;
            if (length == 0) return Fail(at_, "not UTF-8", reason);
            out.append(text_.substr(at_, length));
            at_ += length;
        }
    }

    // Returns how many digits it passed, so that the caller can insist on at least one.
    size_t SkipDigits() {
        const size_t start = at_;
        while (!AtEnd() && IsDigit(Peek())) ++at_;
        return at_ - start;
    }

    // Accepts an optional minus, digits without a leading zero, then an optional fraction and
    // exponent, as in -12.5e+3. A plus sign in front, "01" and "1." are refused.
    bool ParseNumber(Value& out, std::string& reason) {
        const size_t start = at_;
        out.kind = Value::Kind::kNumber;
        if (Peek() == '-') ++at_;
        if (AtEnd() || !IsDigit(Peek())) return Fail(at_, "a number needs a digit", reason);
        // After a leading 0 the whole part is finished: "0" and "0.5" go on, while "01" is
        // reported at the number's start.
        if (Peek() == '0') {
            ++at_;
            if (!AtEnd() && IsDigit(Peek()))
                return Fail(start, "a number with a leading zero", reason);
        } else {
            SkipDigits();
        }
        if (!AtEnd() && Peek() == '.') {
            ++at_;
            if (SkipDigits() == 0) return Fail(at_, "a fraction needs a digit", reason);
        }
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            ++at_;
            if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++at_;
            if (SkipDigits() == 0) return Fail(at_, "an exponent needs a digit", reason);
        }
        // Numbers share the limit for strings, here counted in source characters including sign
        // and exponent.
        if (at_ - start > limits_.maxStringBytes) {
            return Fail(
                start,
                "a number longer than " + std::to_string(limits_.maxStringBytes) + " characters",
                reason);
        }
        out.text.assign(text_.substr(start, at_ - start));
        return true;
    }

    std::string_view text_;
    Limits limits_;
    // Never goes beyond the end of the text, which the substr calls depend on: they throw for a
    // start past the end.
    size_t at_ = 0;
    size_t valueCount_ = 0;
};

}  // namespace

// Clears root first, so a caller may reuse one. After a failure root can hold the part parsed so
// far and should not be used.
bool Parse(std::string_view text, const Limits& limits, Value& root, std::string& reason) {
    root = Value{};
    return Parser(text, limits).ParseDocument(root, reason);
}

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

// Stops at the first malformed sequence. Empty text is valid.
bool IsValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8::ReadSequence(text, at).length;
        if (length == 0) return false;
        at += length;
    }
    return true;
}

void AppendQuoted(std::string& out, std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : utf8) {
        const auto byte = uint8_t(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace stand_in::json
