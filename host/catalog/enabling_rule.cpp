/*
 * Works out which image modes a registration admits, from an expression or from a flag field, and
 * turns modes back into names. EvaluateEnablingExpression reads strictly left to right through
 * Tokens, each call consuming what it matched, so the order of the calls is the grammar. Both
 * sources give ascending lists without duplicates, drawn from the one table of known modes.
 */
#include "host/catalog/enabling_rule.h"

#include <algorithm>

namespace catalog {

namespace {

constexpr std::string_view kModeSubject = "IMGWK_ImageMode";
constexpr int kFlagBits = 16;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A left-to-right reader of the expression's tokens.
class Tokens {
public:
    // Only a view is kept, and the words returned are views into the same text, so the caller's
    // expression must outlive them.
    explicit Tokens(std::string_view text) : text_(text) {}

    bool Take(char c) {
        SkipSpace();
        if (text_.empty() || text_.front() != c) return false;
        text_.remove_prefix(1);
        return true;
    }
    std::string_view Word() {
        SkipSpace();
        size_t length = 0;
        while (length < text_.size() && IsWordCharacter(text_[length])) ++length;
        std::string_view word = text_.substr(0, length);
        text_.remove_prefix(length);
        return word;
    }
    bool AtEnd() {
        SkipSpace();
        return text_.empty();
    }

private:
    static bool IsWordCharacter(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    }
    void SkipSpace() {
        while (!text_.empty() && IsSpace(text_.front())) text_.remove_prefix(1);
    }
    std::string_view text_;
};

}  // namespace

bool EvaluateEnablingExpression(std::string_view expression, std::vector<int32_t>& modes,
                                std::string& reason) {
    modes.clear();
    Tokens tokens(expression);
    if (tokens.Word() != "in" || !tokens.Take('(') || tokens.Word() != kModeSubject) {
        reason = "the enabling expression is not of the form \"in (IMGWK_ImageMode, ...)\"";
        return false;
    }
    if (!tokens.Take(',')) {
        reason = "the enabling expression names no image mode";
        return false;
    }
    // Each round takes one name and then ")" or ",". A trailing comma, as in "RGBMode,)", leaves
    // an empty word, which is refused as an unknown mode. After a refusal the list can still hold
    // the modes read so far, so it counts only when the result is true.
    for (;;) {
        const std::string_view name = tokens.Word();
        const int32_t mode = ImageModeNamed(name);
        if (mode < 0) {
            reason =
                "the enabling expression names an unknown image mode \"" + std::string(name) + "\"";
            return false;
        }
        modes.push_back(mode);
        if (tokens.Take(')')) break;
        if (!tokens.Take(',')) {
            reason = "the enabling expression's list of modes is not closed";
            return false;
        }
    }
    if (!tokens.AtEnd()) {
        reason = "the enabling expression goes on after its closing parenthesis";
        return false;
    }
    std::sort(modes.begin(), modes.end());
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    return true;
}

std::vector<int32_t> ModesFromFlags(uint16_t flags) {
    std::vector<int32_t> modes;
    // For example, 0x7000 has the bits 0x4000, 0x2000 and 0x1000 set and gives modes 1, 2 and 3.
    // Bits whose mode is not in the table, such as 0x8000 for mode 0, are ignored.
    for (const ImageModeName& entry : kImageModeNames)
        if (entry.mode < kFlagBits && (flags & (0x8000u >> entry.mode)) != 0)
            modes.push_back(entry.mode);
    std::sort(modes.begin(), modes.end());
    return modes;
}

// A mode missing from the table adds nothing, so a list of unknown modes gives an empty text.
std::string ModeNameList(const std::vector<int32_t>& modes) {
    std::string list;
    for (int32_t mode : modes)
        for (const ImageModeName& entry : kImageModeNames)
            if (entry.mode == mode) {
                if (!list.empty()) list += ", ";
                list += entry.name;
            }
    return list;
}

}  // namespace catalog
