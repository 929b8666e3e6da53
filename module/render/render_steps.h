// The Start step's rendering stages, bound to the host: geometry, reading, composition.
#pragma once

#include <cstdint>

#include "interface/pixel_rect.h"

struct PluginGlobals;
struct PreviewSettings;

// Fills both rectangles from the document size, the settings the Start step holds and the
// document's pixel aspect ratio (asked of the host's property service).
void ComputeFrameGeometry(PluginGlobals& globals, const PreviewSettings& settings, int16_t columns,
                          int16_t rows, PixelRect& source, PixelRect& destination);

// Has the host read the document, cropped and scaled, into the four planes, and records in the
// settings whether it found transparency. Gives the code for the host result: the index
// buffer's failure, otherwise 0.
int16_t ReadDocumentPlanes(PluginGlobals& globals, PreviewSettings& settings, uint8_t* planes,
                           PixelRect source, PixelRect destination);

// Centres the planar picture in the device frame on mid-gray, bottom-up BGR, with the lines of
// the settings' output mode and their transparency flag.
void ComposeDeviceFrame(const PreviewSettings& settings, const uint8_t* planes, uint8_t* frame,
                        PixelRect destination);
