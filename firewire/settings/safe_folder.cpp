/*
 * Decides whether a folder name stays below the folder it is to be joined to, by checking the
 * name's text without looking at the disk. IsSafeRelativeFolder brings the name to one kind of
 * separator with NormaliseFolder and then puts each component through IsSafeComponent.
 */
#include "firewire/settings/safe_folder.h"

#include <cctype>

#include "firewire/settings/ini_text.h"

namespace fwsim {

namespace {

constexpr std::string_view kSeparators = "\\/";
constexpr std::string_view kForbiddenCharacters = "<>:\"|?*";
// Counted in bytes of the text, so names with non-ASCII letters reach it sooner.
constexpr size_t kLongestFolder = 120;

bool IsDeviceName(std::string_view component) {
    // The part before the first dot decides, in any case: "NUL.txt" is refused like "nul".
    std::string base = ToLower(component.substr(0, component.find('.')));
    static constexpr std::string_view kDevices[] = {"con", "prn",    "aux",
                                                    "nul", "conin$", "conout$"};
    for (std::string_view device : kDevices) {
        if (base == device) return true;
    }
    if (base.size() < 4 || (base.compare(0, 3, "com") != 0 && base.compare(0, 3, "lpt") != 0))
        return false;
    std::string_view number = std::string_view(base).substr(3);
    // Windows also reserves the ports numbered with superscript one, two and three.
    static constexpr std::string_view kSuperscripts[] = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    for (std::string_view superscript : kSuperscripts) {
        if (number == superscript) return true;
    }
    // One digit exactly, so "com1" is a device while "com10" and "common" are ordinary names.
    return number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0]));
}

bool IsSafeComponent(std::string_view component) {
    if (component.empty()) return false;
    // This is also what refuses "." and "..", as both end in a dot.
    if (component.back() == '.' || component.back() == ' ') return false;
    for (char c : component) {
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (kForbiddenCharacters.find(c) != std::string_view::npos) return false;
    }
    return !IsDeviceName(component);
}

}  // namespace

std::string NormaliseFolder(std::string_view folder) {
    std::string normal(folder);
    for (char& c : normal) {
        if (c == '/') c = '\\';
    }
    while (!normal.empty() && normal.back() == '\\') normal.pop_back();
    return normal;
}

bool IsSafeRelativeFolder(std::string_view folder) {
    std::string normal = NormaliseFolder(folder);
    if (normal.empty() || normal.size() > kLongestFolder) return false;
    // front() needs a non-empty text, which the check above ensures: an empty folder has an empty
    // normal form.
    if (kSeparators.find(folder.front()) != std::string_view::npos) return false;
    std::string_view rest = normal;
    while (!rest.empty()) {
        size_t end = rest.find('\\');
        if (!IsSafeComponent(rest.substr(0, end))) return false;
        // Without the npos case, end + 1 would wrap to 0 after the last component and the loop
        // would never end.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return true;
}

}  // namespace fwsim
