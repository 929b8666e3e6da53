/*
 * Reads, describes and changes the module's preview settings in the preferences file. Entries
 * become a StoredSettingValues through ValuesOf, assignments are checked and applied to that by
 * ApplyAll, and ItemsOf turns the result back into items. StoredSettingsAfter and
 * ChangeStoredSettings share this path, but the first only computes the outcome while the second
 * stores it. Changes run inside a callback of ChangePreferencesFile, whose return value says
 * whether they succeeded.
 */
#include "host/cli/stored_settings.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "host/registry/preferences_format.h"
#include "host/registry/shared_preferences.h"
#include "interface/preview_settings_contract.h"

namespace command_line {

namespace {

namespace prefs = stand_in::preferences;

// A position means something only together with its aspect: 1 is the crop at 4:3 but the pillarbox
// at 16:9.
struct PlacementName {
    const char* name;
    uint8_t aspect;
    int32_t position;
    const char* shown;
};
// Within an aspect the rows stay in ascending position, since PlacementsOffered joins the names in
// this order and puts "and" before the last position.
constexpr PlacementName kPlacements[] = {
    {"center", kAspectStandard, 0, "Center"},
    {"crop", kAspectStandard, 1, "Crop to 4:3"},
    {"letterbox", kAspectStandard, 2, "Letterbox"},
    {"crop-14:9", kAspectStandard, 3, "Crop to 14:9/Letterbox"},
    {"center", kAspectWidescreen, 0, "Center"},
    {"pillarbox", kAspectWidescreen, 1, "Pillarbox"},
};

bool ReadEntries(const std::wstring& file, std::vector<prefs::Entry>& entries, std::string& error) {
    prefs::FileReading reading = prefs::ReadPreferencesFile(file);
    // An absent file is no error: it reads as no entries, and callers fall back to the defaults.
    if (reading.state != prefs::FileState::kRead && reading.state != prefs::FileState::kAbsent) {
        error = prefs::DescribeFileProblem(file, reading);
        return false;
    }
    entries = std::move(reading.entries);
    return true;
}

StoredSettingValues ValuesOf(const prefs::Entry& entry) {
    // Starting from the defaults lets an entry that lacks some items still give a full set of
    // values. Items with other keys are passed over, and the two flags are reduced to 0 or 1.
    StoredSettingValues values = kDefaultStoredValues;
    for (const prefs::Item& item : entry.items) {
        if (item.key == kKeyOutputMode) values.outputMode = item.value;
        if (item.key == kKeyImageSize) values.imageSize = item.value;
        if (item.key == kKeyPlacement) values.placement = item.value;
        if (item.key == kKeyAspectRatio) values.aspectRatio = uint8_t(item.value != 0);
        if (item.key == kKeyApplyPixelAspect) values.applyPixelAspect = uint8_t(item.value != 0);
    }
    return values;
}

// The five items in the order the module stores them.
std::vector<prefs::Item> ItemsOf(const StoredSettingValues& values) {
    using Kind = prefs::ItemKind;
    return {{kKeyOutputMode, Kind::kInteger, values.outputMode},
            {kKeyImageSize, Kind::kInteger, values.imageSize},
            {kKeyPlacement, Kind::kInteger, values.placement},
            {kKeyAspectRatio, Kind::kBoolean, values.aspectRatio},
            {kKeyApplyPixelAspect, Kind::kBoolean, values.applyPixelAspect}};
}

std::vector<prefs::Entry>::iterator FindSettings(std::vector<prefs::Entry>& entries) {
    return std::find_if(entries.begin(), entries.end(),
                        [](const prefs::Entry& e) { return e.key == kSettingsRegistryKey; });
}

std::string PlacementText(const StoredSettingValues& v) {
    // Aspect and position must both match. A stored number with no row, such as 3 at 16:9, is
    // shown as the bare number instead of a name.
    for (const PlacementName& p : kPlacements)
        if (p.aspect == v.aspectRatio && p.position == v.placement)
            return std::string(p.shown) + " (" + p.name + ")";
    return std::to_string(v.placement) + " (not offered; the module treats it as its fallback)";
}

std::string Describe(const StoredSettingValues& v) {
    return std::string("output mode ") + (v.outputMode == 0 ? "NTSC" : "PAL") +
           " (set by the device), aspect " + (v.aspectRatio ? "16:9" : "4:3") + ", placement " +
           PlacementText(v) + ", size " +
           (v.imageSize == 0 ? "Do Not Scale (none)" : "Scale to Fit Within Frame (fit)") +
           ", apply pixel aspect " + (v.applyPixelAspect ? "on" : "off");
}

std::string AspectText(uint8_t aspect) { return aspect ? "16:9" : "4:3"; }

// "center and pillarbox": the names of the placements an aspect offers.
std::string PlacementsOffered(uint8_t aspect) {
    std::string names;
    const int32_t count = aspect ? kWidescreenPlacementCount : kStandardPlacementCount;
    for (const PlacementName& p : kPlacements)
        if (p.aspect == aspect)
            names += std::string(names.empty()             ? ""
                                 : p.position + 1 == count ? " and "
                                                           : ", ") +
                     p.name;
    return names;
}

// Applies the assignments; a placement is named for the aspect the assignments leave, and a
// stored placement must be offered at that aspect too.
bool ApplyAll(const std::vector<std::string>& assignments, StoredSettingValues& v,
              std::string& error) {
    // Kept so that the error below names the placement under the aspect it was stored with. A
    // stored 2 at 4:3 is still called Letterbox after aspect=16:9 has been applied.
    const StoredSettingValues before = v;
    // Held back until the loop ends, because the name depends on the final aspect:
    // "placement=pillarbox" works before or after "aspect=16:9". If it is given twice, the last
    // one counts.
    std::optional<std::string> placement;
    for (const std::string& assignment : assignments) {
        const size_t equals = assignment.find('=');
        // Without an equals sign the whole text becomes the key and the value is empty, which no
        // branch accepts. Placement tests for the sign itself, because its value is not checked
        // until later.
        const std::string key = assignment.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : assignment.substr(equals + 1);
        if (key == "aspect" && (value == "4:3" || value == "16:9"))
            v.aspectRatio = value == "16:9" ? kAspectWidescreen : kAspectStandard;
        else if (key == "size" && (value == "none" || value == "fit"))
            v.imageSize = value == "fit" ? 1 : 0;
        else if (key == "par" && (value == "on" || value == "off"))
            v.applyPixelAspect = value == "on" ? 1 : 0;
        else if (key == "placement" && equals != std::string::npos)
            placement = value;
        else {
            error = "the setting \"" + assignment + "\" is not one of those --help lists";
            return false;
        }
    }
    // A placement given here replaces the stored one, so the stored one need not fit the new
    // aspect.
    if (placement) return PlacementNamed(*placement, v.aspectRatio, v.placement, error);
    const int32_t offered = v.aspectRatio ? kWidescreenPlacementCount : kStandardPlacementCount;
    if (v.placement >= 0 && v.placement < offered) return true;
    error = "the stored placement " + PlacementText(before) + " is not offered at aspect " +
            AspectText(v.aspectRatio) + "; set a placement with it (the placements there are " +
            PlacementsOffered(v.aspectRatio) + ")";
    return false;
}

}  // namespace

bool PlacementNamed(const std::string& value, uint8_t aspect, int32_t& position,
                    std::string& error) {
    const int32_t count = aspect ? kWidescreenPlacementCount : kStandardPlacementCount;
    // A single digit is taken as the position itself, if it is below the aspect's count. Anything
    // else, "12" included, is looked up as a name.
    if (value.size() == 1 && value[0] >= '0' && value[0] < '0' + count) {
        position = value[0] - '0';
        return true;
    }
    for (const PlacementName& p : kPlacements)
        if (p.aspect == aspect && value == p.name) {
            position = p.position;
            return true;
        }
    error = "the placement \"" + value + "\" is not offered at aspect " + AspectText(aspect) +
            "; the placements there are " + PlacementsOffered(aspect);
    return false;
}

bool DescribeStoredSettings(const std::wstring& preferencesFile, std::vector<std::string>& lines,
                            std::string& error) {
    std::vector<prefs::Entry> entries;
    if (!ReadEntries(preferencesFile, entries, error)) return false;
    // Cleared after the file has been read, so a failed read leaves the caller's lines as they
    // were.
    lines.clear();
    const auto settings = FindSettings(entries);
    lines.push_back(settings == entries.end()
                        ? std::string("Video Preview: nothing stored; the defaults apply: ") +
                              Describe(kDefaultStoredValues)
                        : "Video Preview: " + Describe(ValuesOf(*settings)));
    // Lists the entries under other keys too, with their raw values, not just the preview
    // settings.
    for (const prefs::Entry& entry : entries) {
        std::string items;
        for (const prefs::Item& item : entry.items)
            items += (items.empty() ? "" : ", ") + prefs::ItemKeyText(item.key) + " " +
                     (item.kind == prefs::ItemKind::kBoolean ? (item.value ? "true" : "false")
                                                             : std::to_string(item.value));
        lines.push_back("stored \"" + entry.key + "\": " + items);
    }
    return true;
}

bool StoredSettingsAfter(const std::wstring& preferencesFile,
                         const std::vector<std::string>& assignments, StoredSettingValues& values,
                         std::string& error) {
    std::vector<prefs::Entry> entries;
    if (!ReadEntries(preferencesFile, entries, error)) return false;
    const auto settings = FindSettings(entries);
    values = settings == entries.end() ? kDefaultStoredValues : ValuesOf(*settings);
    // The assignments work directly on the caller's values, so after a false return these may be
    // partly changed.
    return ApplyAll(assignments, values, error);
}

bool ResetStoredSettings(const std::wstring& preferencesFile, std::wstring& keptAside,
                         std::string& error) {
    return prefs::ChangePreferencesFile(
        preferencesFile,
        [](std::vector<prefs::Entry>& entries, std::string&) {
            const auto settings = FindSettings(entries);
            // With nothing stored there is nothing to erase, and the reset still succeeds. Entries
            // under other keys are kept.
            if (settings != entries.end()) entries.erase(settings);
            return true;
        },
        error, &keptAside);
}

bool ChangeStoredSettings(const std::wstring& preferencesFile,
                          const std::vector<std::string>& assignments, std::string& error) {
    return prefs::ChangePreferencesFile(
        preferencesFile,
        [&](std::vector<prefs::Entry>& entries, std::string& why) {
            auto settings = FindSettings(entries);
            StoredSettingValues values =
                settings == entries.end() ? kDefaultStoredValues : ValuesOf(*settings);
            // Checked before the entries are touched, so a refused assignment neither adds an
            // entry nor alters one.
            if (!ApplyAll(assignments, values, why)) return false;
            if (settings == entries.end()) {
                entries.push_back({kSettingsRegistryKey, {}});
                // Adding an entry may move the vector's storage, so the iterator found earlier has
                // to be taken anew.
                settings = entries.end() - 1;
            }
            // Replaces the whole item list: all five values are written even if one was assigned,
            // and items with other keys in this entry are dropped.
            settings->items = ItemsOf(values);
            return true;
        },
        error);
}

}  // namespace command_line
