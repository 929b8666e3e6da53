// The Start step's rendering stages, bound to the host: geometry, reading, composition.
#pragma once

#include <cstdint>

#include "interface/pixel_rect.h"

struct PluginGlobals;

// Fills both rectangles from the document size, the settings record and the document's
// pixel aspect ratio (asked of the host's property service).
void ComputeFrameGeometry(PluginGlobals& globals, int16_t columns, int16_t rows, PixelRect& source,
                          PixelRect& destination);

// Has the host read the document, cropped and scaled, into the four planes; may leave a
// failure code in the host result.
void ReadDocumentPlanes(PluginGlobals& globals, uint8_t* planes, PixelRect source,
                        PixelRect destination);

// Centres the planar picture in the device frame on mid-gray, bottom-up BGR.
void ComposeDeviceFrame(const uint8_t* planes, uint8_t* frame, PixelRect destination);
