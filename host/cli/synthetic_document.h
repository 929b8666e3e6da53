// Documents made from a short description on the command line, so the host can run a module
// without an image file: "MODE:WIDTHxHEIGHT[+alpha][@ASPECT]".
//   MODE    gray, gray16, indexed, rgb, rgb48, cmyk, lab
//   ASPECT  the pixel aspect ratio as a decimal number from 0.1 to 10 (0.9 for D1/DV NTSC) or
//           a name, as ReadPixelAspect reads it
//   WIDTH, HEIGHT  digits only
// The picture is a set of vertical colour bars over a horizontal ramp; the transparency, when
// asked for, fades from opaque at the top to clear at the bottom.
#pragma once

#include <cstdint>
#include <string>

#include "host/document/document.h"

namespace stand_in {

// Ratios outside this range are no document's: the host refuses them, after @ as well as for
// --pixel-aspect.
constexpr double kNarrowestPixelAspect = 0.1;
constexpr double kWidestPixelAspect = 10.0;

// A pixel aspect ratio as the command line gives it, after @ and for --pixel-aspect alike: a
// decimal number (digits with at most one decimal point; no sign, blank or exponent) from 0.1
// to 10, or one of square, ntsc, pal, ntsc-wide, pal-wide. False for any other text.
bool ReadPixelAspect(const std::string& text, int32_t& pixelAspect);

// The forms ReadPixelAspect accepts, for messages: "a number from 0.1 to 10 or one of ...".
std::string PixelAspectForms();

// True when the text looks like a description rather than a file name.
bool IsSyntheticDescription(const std::string& text);
bool MakeSyntheticDocument(const std::string& description, Document& doc, std::string& error);

}  // namespace stand_in
