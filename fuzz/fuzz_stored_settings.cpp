// The stored settings as the module loads them: any five values a damaged or foreign
// descriptor can hold. Normalising must give values the dialog can show (flags 0 or 1, a
// placement of the aspect ratio's list), must change nothing a second time, and must leave the
// picture as the frame geometry would have made it from the values as stored, for any
// document size and pixel aspect ratio.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "module/render/frame_geometry.h"
#include "module/shell/settings_rules.h"

namespace {

using fuzz_input::Input;

void Require(bool condition) {
    if (!condition) std::abort();
}

bool IsFlag(int32_t value) { return value == 0 || value == 1; }

bool Same(const PixelRect& a, const PixelRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

frame_math::FrameGeometry Geometry(const StoredSettingValues& values, int16_t columns, int16_t rows,
                                   int32_t pixelAspect) {
    frame_math::GeometryInputs inputs;
    inputs.columns = columns;
    inputs.rows = rows;
    if (values.applyPixelAspect != 0) inputs.pixelAspect = pixelAspect;
    inputs.outputMode = values.outputMode;
    inputs.aspectRatio = values.aspectRatio;
    inputs.imageSize = values.imageSize;
    inputs.placement = values.placement;
    return frame_math::ComputeGeometry(inputs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    StoredSettingValues stored{};
    stored.outputMode = input.Take<int32_t>();
    stored.placement = input.Take<int32_t>();
    stored.imageSize = input.Take<int32_t>();
    stored.aspectRatio = input.Take<uint8_t>();
    stored.applyPixelAspect = input.Take<uint8_t>();
    const int16_t columns = input.Take<int16_t>();
    const int16_t rows = input.Take<int16_t>();
    const int32_t pixelAspect = input.Take<int32_t>();

    const StoredSettingValues shown = NormaliseStoredValues(stored);
    Require(IsFlag(shown.outputMode) && IsFlag(shown.imageSize) && IsFlag(shown.aspectRatio) &&
            IsFlag(shown.applyPixelAspect));
    const int32_t placements =
        shown.aspectRatio == kAspectStandard ? kStandardPlacementCount : kWidescreenPlacementCount;
    Require(shown.placement >= 0 && shown.placement < placements);

    const StoredSettingValues again = NormaliseStoredValues(shown);
    Require(std::memcmp(&again, &shown, sizeof(shown)) == 0);

    // Documents the host can hold: 0 to 32767 rows and columns.
    if (columns < 0 || rows < 0) return 0;
    const frame_math::FrameGeometry before = Geometry(stored, columns, rows, pixelAspect);
    const frame_math::FrameGeometry after = Geometry(shown, columns, rows, pixelAspect);
    Require(Same(before.source, after.source) && Same(before.destination, after.destination));
    return 0;
}
