// Stands in for the host-bound rendering stages until they are built: the frame stays as
// the Start step allocated it.
#include "module/render/render_steps.h"

void ComputeFrameGeometry(PluginGlobals&, int16_t, int16_t, PixelRect& source,
                          PixelRect& destination) {
  source = {};
  destination = {};
}

void ReadDocumentPlanes(PluginGlobals&, uint8_t*, PixelRect, PixelRect) {}

void ComposeDeviceFrame(const uint8_t*, uint8_t*, PixelRect) {}
