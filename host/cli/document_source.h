// Where the command line's document comes from: "card:NAME" (one of the generated test
// cards), "MODE:WIDTHxHEIGHT[+alpha][@ASPECT]" (see synthetic_document.h) or an image file.
// The pixel aspect ratio is a document property the host keeps; --pixel-aspect sets it.
#pragma once

#include <string>

#include "host/document/document.h"

namespace command_line {

constexpr char kCardPrefix[] = "card:";

bool OpenDocument(const std::wstring& source, stand_in::Document& document, std::string& error);

// "0.9", "1", or a name: square, ntsc, pal, ntsc-wide, pal-wide. Gives the 16.16 ratio.
bool ParsePixelAspect(const std::string& text, int32_t& pixelAspect, std::string& error);

// "RGB 720 x 480, pixel aspect 0.9000"
std::string DescribeDocument(const stand_in::Document& document);

std::string ModeName(int32_t mode);

}  // namespace command_line
