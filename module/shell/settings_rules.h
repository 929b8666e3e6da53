// What the module makes of stored settings: values the dialog cannot show become the ones the
// frame geometry already treats them as. Platform-free, so the rules are tested natively.
#pragma once

#include <cstdint>

#include "interface/preview_settings_contract.h"

// A placement the dialog does not offer at an aspect is shown as this one.
constexpr int32_t kStandardFallbackPlacement = 3;
constexpr int32_t kWidescreenFallbackPlacement = 0;

// A damaged or foreign descriptor can hold values the dialog cannot show. Each becomes the
// value the frame geometry already treats it as, so the picture stays the same, the dialog
// always has a selection and the odd value is never stored back.
StoredSettingValues NormaliseStoredValues(StoredSettingValues values);
