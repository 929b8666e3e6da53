// The host library's string look-ups on a module's string table, with the localisation keys
// resolved in the host's current language.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/dictionary.h"
#include "interface/host_interface.h"
#include "interface/plugin_control.h"
#include "pluginlib/plugin_gate.h"
#include "pluginlib/string_table.h"

namespace {

constexpr int16_t kStringMissing = -1;
constexpr int16_t kBadArgument = host_api::kResultBadArgument;
constexpr size_t kLongestCountedText = 255;  // the length byte's limit

common::Dictionary& CurrentDictionary() {
    static common::Dictionary dictionary;
    return dictionary;
}

// The display text of a string, or nothing when the module has no such string.
std::optional<std::string> DisplayText(HINSTANCE module, int64_t id) {
    const std::optional<std::wstring> entry = pluginlib::LoadTableString(module, id);
    if (!entry) return std::nullopt;
    return pluginlib::ToAnsi(common::ResolveEntry(*entry, CurrentDictionary()));
}

int16_t GateFailure(const pluginlib::GateCall& gate) {
    return int16_t(gate.code == -1 ? kStringMissing : gate.code);
}

}  // namespace

// Writes a length byte, at most 255 characters and a NUL: never more than 257 bytes. A
// missing string, or an index before the list's first, gives the empty text and a code.
extern "C" int16_t HOSTAPI PIZGetIndStringPreferred(HINSTANCE module, unsigned char* buffer,
                                                    int32_t listId, int32_t index) {
    return pluginlib::ServeThroughGate(
        "plugin.PIZGetIndStringPreferred",
        [&] { return std::to_string(listId) + "/" + std::to_string(index); }, kStringMissing,
        [&](const pluginlib::GateCall& gate) -> int16_t {
            if (!buffer) return kBadArgument;
            buffer[0] = 0;
            buffer[1] = 0;
            if (gate.fail) return GateFailure(gate);
            const std::optional<std::string> text =
                index < 1 ? std::nullopt : DisplayText(module, int64_t(listId) + index - 1);
            if (!text) return kStringMissing;
            const size_t length = std::min(text->size(), kLongestCountedText);
            buffer[0] = static_cast<unsigned char>(length);
            std::memcpy(buffer + 1, text->data(), length);
            buffer[1 + length] = 0;
            return 0;
        });
}

// Writes a NUL-terminated text of at most size - 1 characters.
extern "C" int16_t HOSTAPI PIZLoadString(HINSTANCE module, int32_t id, char* buffer, int32_t size) {
    return pluginlib::ServeThroughGate(
        "plugin.PIZLoadString", [&] { return std::to_string(id); }, kStringMissing,
        [&](const pluginlib::GateCall& gate) -> int16_t {
            if (!buffer || size <= 0) return kBadArgument;
            buffer[0] = 0;
            if (gate.fail) return GateFailure(gate);
            const std::optional<std::string> text = DisplayText(module, id);
            if (!text) return kStringMissing;
            const size_t length = std::min(text->size(), size_t(size) - 1);
            std::memcpy(buffer, text->data(), length);
            buffer[length] = 0;
            return 0;
        });
}

extern "C" int32_t HOSTAPI PluginControl_SetDictionary(const wchar_t* path) {
    try {
        CurrentDictionary().clear();
        if (!path || !*path) return common::kDictionaryRead;
        common::Dictionary entries;
        const int32_t reading = common::ReadDictionaryFile(path, entries);
        CurrentDictionary() = std::move(entries);
        return reading;
    } catch (...) {
        CurrentDictionary().clear();
        return common::kDictionaryUnreadable;
    }
}

extern "C" void HOSTAPI PluginControl_SetCallGate(const PluginCallGate* gate) {
    pluginlib::ConnectGate(gate);
}
