// What the Win32 tests know of the module from outside: its command entry points, the registry
// key of its settings, how the stand-in host describes them and keeps them in its preferences
// file, and the small document most commands run on.
// Written here once, as the tests expect them, not taken from the module's own headers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "tests/win32/support/test_support.h"

namespace test_support {

constexpr char kVideoPreview[] = "ENTRYPOINT1";
constexpr char kSendToDevice[] = "ENTRYPOINT2";
constexpr char kSettingsKey[] = "Imagewerk FireWire Export Plugin";

// The registry's text of the five stored items.
inline std::string StoredText(int32_t outputMode, int32_t imageSize, int32_t placement,
                              bool aspectRatio, bool applyPixelAspect) {
    auto flag = [](bool value) { return value ? "true" : "false"; };
    return "{frty: " + std::to_string(outputMode) + ", scop: " + std::to_string(imageSize) +
           ", asrt: " + std::to_string(placement) + ", devt: " + flag(aspectRatio) +
           ", dpar: " + flag(applyPixelAspect) + "} persistent";
}

// A small RGB document whose samples differ from pixel to pixel and channel to channel.
inline stand_in::Document SmallRgbDocument() {
    return stand_in::MakeDocument(host_api::kModeRGB, 64, 48, 3,
                                  [](int c, int x, int y) { return (c * 80 + x * 3 + y) & 0xFF; });
}

// ---- The host's preferences file, to start a host with settings already stored ----------

// A preferences file with the given "descriptors" members.
inline std::string PreferencesText(const std::string& descriptors) {
    return "{\"format\": \"imagewerk-host-preferences\", \"version\": 1, \"descriptors\": {" +
           descriptors + "}}";
}

// Items of a stored descriptor; an item may hold any value, odd ones included.
inline std::string IntegerItem(const char* key, int32_t value) {
    return std::string("\"") + key + "\": {\"integer\": " + std::to_string(value) + "}";
}
inline std::string BooleanItem(const char* key, bool value) {
    return std::string("\"") + key + "\": {\"boolean\": " + (value ? "true" : "false") + "}";
}

// A preferences file whose settings descriptor holds the items.
inline std::string PreferencesWithItems(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) joined += (joined.empty() ? "" : ", ") + item;
    return PreferencesText(std::string("\"") + kSettingsKey + "\": {" + joined + "}");
}

// A preferences file with the five stored items.
inline std::string PreferencesWith(int32_t outputMode, int32_t imageSize, int32_t placement,
                                   bool aspectRatio, bool applyPixelAspect) {
    return PreferencesWithItems({IntegerItem("frty", outputMode), IntegerItem("scop", imageSize),
                                 IntegerItem("asrt", placement), BooleanItem("devt", aspectRatio),
                                 BooleanItem("dpar", applyPixelAspect)});
}

// preferences.json in the test's folder, holding `text`; no file when the text is empty.
inline std::wstring SeededPreferencesFile(const TempDir& dir, const std::string& text) {
    const std::wstring file = dir.File(L"preferences.json");
    if (!text.empty() && !WriteTextFile(file, text))
        ADD_FAILURE() << "cannot write " << Narrow(file);
    return file;
}

// A host that reads its preferences from the file at start and writes them back as it ends.
inline stand_in::HostOptions WithPreferences(const std::wstring& file) {
    stand_in::HostOptions options;
    options.preferencesFile = file;
    return options;
}

// The stored settings as the host's registry describes them; empty when nothing is registered.
inline std::string StoredSettingsOf(const stand_in::Host& host) {
    auto registry = host.DescribeRegistry();
    auto found = registry.find(kSettingsKey);
    return found == registry.end() ? std::string() : found->second;
}

}  // namespace test_support
