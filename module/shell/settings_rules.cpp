/*
 * Turns four of the stored values into 0 or 1 and replaces a placement outside its aspect ratio's
 * list with that ratio's fallback.
 */
#include "module/shell/settings_rules.h"

namespace {

// Negative values count as 1 too.
int32_t AsFlag(int32_t value) { return value != 0 ? 1 : 0; }

int32_t NormalisePlacement(uint8_t aspectRatio, int32_t placement) {
    if (aspectRatio == kAspectStandard) {
        bool known = placement >= 0 && placement < kStandardPlacementCount;
        return known ? placement : kStandardFallbackPlacement;
    }
    bool known = placement >= 0 && placement < kWidescreenPlacementCount;
    return known ? placement : kWidescreenFallbackPlacement;
}

}  // namespace

StoredSettingValues NormaliseStoredValues(StoredSettingValues values) {
    values.outputMode = AsFlag(values.outputMode);
    values.imageSize = AsFlag(values.imageSize);
    values.aspectRatio = static_cast<uint8_t>(AsFlag(values.aspectRatio));
    values.applyPixelAspect = static_cast<uint8_t>(AsFlag(values.applyPixelAspect));
    // Uses the aspect ratio already reduced to a flag: aspect 7 with placement -1 ends as aspect 1
    // with placement 0.
    values.placement = NormalisePlacement(values.aspectRatio, values.placement);
    return values;
}
