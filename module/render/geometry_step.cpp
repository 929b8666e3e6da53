// The geometry bound to the host: the settings and the document's pixel aspect ratio turned
// into the plain inputs of the frame math.
#include <cstdint>
#include <optional>

#include "interface/host_interface.h"
#include "module/render/frame_geometry.h"
#include "module/render/render_steps.h"
#include "module/shell/document_pixel_aspect.h"
#include "module/shell/plugin_globals.h"
#include "module/shell/preview_settings.h"

void ComputeFrameGeometry(PluginGlobals& globals, const PreviewSettings& settings, int16_t columns,
                          int16_t rows, PixelRect& source, PixelRect& destination) {
    frame_math::GeometryInputs inputs;
    inputs.columns = columns;
    inputs.rows = rows;
    if (settings.applyPixelAspect != 0)
        inputs.pixelAspect = DocumentPixelAspect(*globals.paramBlock);
    inputs.outputMode = settings.outputMode;
    inputs.aspectRatio = settings.aspectRatio;
    inputs.imageSize = settings.imageSize;
    inputs.placement = settings.placement;
    const frame_math::FrameGeometry geometry = frame_math::ComputeGeometry(inputs);
    source = geometry.source;
    destination = geometry.destination;
}
