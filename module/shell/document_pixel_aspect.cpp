/*
 * Presets the ratio to 1.0 and lets the host's property service overwrite it, so the early exit
 * also yields square pixels.
 */
#include "module/shell/document_pixel_aspect.h"

int32_t DocumentPixelAspect(const host_api::ExportParamBlock& block) {
    int32_t ratio = host_api::kPixelAspectOne;
    const host_api::PropertyProcs* service = block.propertyProcs;
    if (service == nullptr || service->getProperty == nullptr) return ratio;
    service->getProperty(host_api::kHostSignature, host_api::kPropPixelAspect, 0, &ratio, nullptr);
    return ratio;
}
