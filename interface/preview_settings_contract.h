// What the Video Preview module keeps in the host's descriptor registry: the key, the item
// keys, the values a record holds and what it holds when nothing is stored yet. The module
// reads and writes its settings with these; a host that shows or changes the stored settings
// uses the same declarations.
#pragma once

#include <cstdint>

#include "interface/pixel_rect.h"

// The stored part of the settings record, as plain values.
struct StoredSettingValues {
    int32_t outputMode;
    int32_t placement;
    int32_t imageSize;
    uint8_t aspectRatio;
    uint8_t applyPixelAspect;
};

// The descriptor registry key under which the settings are kept.
constexpr char kSettingsRegistryKey[] = "Imagewerk FireWire Export Plugin";

// Item keys of the stored descriptor, in the order the load and the store handle them.
constexpr uint32_t kKeyOutputMode = FourCharCode("frty");
constexpr uint32_t kKeyImageSize = FourCharCode("scop");
constexpr uint32_t kKeyPlacement = FourCharCode("asrt");
constexpr uint32_t kKeyAspectRatio = FourCharCode("devt");
constexpr uint32_t kKeyApplyPixelAspect = FourCharCode("dpar");

// What a record holds when nothing is stored yet: everything 0 except the pixel aspect
// correction, which is applied by default.
constexpr StoredSettingValues kDefaultStoredValues{0, 0, 0, 0, 1};

constexpr uint8_t kAspectStandard = 0;
constexpr uint8_t kAspectWidescreen = 1;

// Placement lists, by position: 4:3 offers Center, Crop, Letterbox, Crop to 14:9/Letterbox;
// 16:9 offers Center and Pillarbox.
constexpr int32_t kStandardPlacementCount = 4;
constexpr int32_t kWidescreenPlacementCount = 2;
