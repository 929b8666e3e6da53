// What the stored settings may hold: their keys, their defaults and the values the dialog and
// the frame geometry know. Platform-free, so the rules are tested natively.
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

// Placement lists: 4:3 offers Center, Crop, Letterbox, Crop to 14:9/Letterbox; 16:9 offers
// Center and Pillarbox.
constexpr int32_t kStandardPlacementCount = 4;
constexpr int32_t kWidescreenPlacementCount = 2;
constexpr int32_t kStandardFallbackPlacement = 3;
constexpr int32_t kWidescreenFallbackPlacement = 0;

// A damaged or foreign descriptor can hold values the dialog cannot show. Each becomes the
// value the frame geometry already treats it as, so the picture stays the same, the dialog
// always has a selection and the odd value is never stored back.
StoredSettingValues NormaliseStoredValues(StoredSettingValues values);
