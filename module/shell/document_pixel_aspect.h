// The document's pixel aspect ratio, asked of the host's property service.
#pragma once

#include <cstdint>

#include "interface/host_interface.h"

// As 16.16 (65536 = 1.0). The host's answer is not examined: a host without the service, or
// one that fails or leaves the value alone, gives the preset square pixels.
int32_t DocumentPixelAspect(const host_api::ExportParamBlock& block);
