// The composition bound to the settings: the frame's lines and whether the last reading found
// transparency.
#include <cstdint>

#include "interface/device_library.h"
#include "module/render/frame_composition.h"
#include "module/render/frame_geometry.h"
#include "module/render/planar_image.h"
#include "module/render/render_steps.h"
#include "module/shell/preview_settings.h"

void ComposeDeviceFrame(const PreviewSettings& settings, const uint8_t* planes, uint8_t* frame,
                        PixelRect destination) {
    const int32_t lines = frame_math::FrameLines(settings.outputMode);
    const frame_math::PlanarExtent extent = frame_math::PlanarExtentOf(destination);
    // The Start step sized the planar buffer for four planes of the destination and the
    // frame for its lines.
    const frame_math::ConstByteSpan planar{planes, frame_math::kPlaneCount * extent.planeBytes};
    const frame_math::ByteSpan whole{frame, size_t(lines) * device_api::kFrameLineBytes};
    frame_math::ComposeFrame(planar, whole, extent.width, extent.height, lines,
                             settings.hasTransparency != 0);
}
