// The geometry bound to the host: the settings and the document's pixel aspect ratio turned
// into the plain inputs of the frame math.
#include <cstdint>
#include <optional>

#include "interface/host_interface.h"
#include "module/render/frame_geometry.h"
#include "module/render/render_steps.h"
#include "module/shell/plugin_globals.h"
#include "module/shell/preview_settings.h"

namespace {

// The host's answer is not examined: a request that fails leaves the preset square pixels.
int32_t AskPixelAspect(const host_api::ExportParamBlock& block) {
    int32_t value = host_api::kPixelAspectOne;
    const host_api::PropertyProcs* service = block.propertyProcs;
    if (service != nullptr && service->getProperty != nullptr) {
        service->getProperty(host_api::kHostSignature, host_api::kPropPixelAspect, 0, &value,
                             nullptr);
    }
    return value;
}

}  // namespace

void ComputeFrameGeometry(PluginGlobals& globals, const PreviewSettings& settings, int16_t columns,
                          int16_t rows, PixelRect& source, PixelRect& destination) {
    frame_math::GeometryInputs inputs;
    inputs.columns = columns;
    inputs.rows = rows;
    if (settings.applyPixelAspect != 0) inputs.pixelAspect = AskPixelAspect(*globals.paramBlock);
    inputs.outputMode = settings.outputMode;
    inputs.aspectRatio = settings.aspectRatio;
    inputs.imageSize = settings.imageSize;
    inputs.placement = settings.placement;
    const frame_math::FrameGeometry geometry = frame_math::ComputeGeometry(inputs);
    source = geometry.source;
    destination = geometry.destination;
}
