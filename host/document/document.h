// A document as the stand-in host keeps it: its image mode, size, channels at 8 or 16 bits,
// the colour table of an indexed document, the merged transparency and the pixel aspect ratio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interface/host_interface.h"

namespace stand_in {

struct Document {
    host_api::ImageMode mode = host_api::kModeRGB;
    int32_t width = 0;
    int32_t height = 0;
    int bitsPerSample = 8;  // 8 or 16; samples of 16-bit documents run 0..65535

    // One plane per composite channel, width * height samples, top row first:
    // gray (1 plane), RGB (3 planes: red, green, blue) or indexed (1 plane of indices).
    std::vector<std::vector<uint16_t>> composite;
    // The merged transparency channel; empty when the document has none.
    std::vector<uint16_t> transparency;
    // Colour table of an indexed document.
    uint8_t palette[3][256] = {};
    // The document's pixel aspect ratio as 16.16 (65536 is square pixels).
    int32_t pixelAspect = host_api::kPixelAspectOne;
    // What opening the file chose for the user ("page 1 of 3"); empty when nothing was chosen.
    std::string note;

    bool hasTransparency() const { return !transparency.empty(); }
};

// The host keeps documents of at most this many pixels a side, as the parameter block carries
// the sides as signed 16-bit values, and of at most this many pixels in all, which a 32-bit
// process can hold with room to spare.
constexpr int64_t kLargestDocumentSide = 32767;
constexpr int64_t kLargestDocumentPixels = int64_t(1) << 26;

// Empty when the host keeps a document of this size, otherwise why it does not.
inline std::string DocumentSizeProblem(int64_t width, int64_t height) {
    if (width <= kLargestDocumentSide && height <= kLargestDocumentSide &&
        width * height <= kLargestDocumentPixels)
        return {};
    return "it is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; the host opens documents of at most " + std::to_string(kLargestDocumentSide) +
           " pixels a side and " + std::to_string(kLargestDocumentPixels) + " pixels in all";
}

// Builds a document in code: every sample of every channel from a function of (channel, x, y).
template <typename SampleFn>
Document MakeDocument(host_api::ImageMode mode, int32_t width, int32_t height, int channels,
                      SampleFn sample, int bitsPerSample = 8) {
    Document doc;
    doc.mode = mode;
    doc.width = width;
    doc.height = height;
    doc.bitsPerSample = bitsPerSample;
    doc.composite.assign(channels, std::vector<uint16_t>(size_t(width) * size_t(height)));
    for (int c = 0; c < channels; ++c)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                doc.composite[c][size_t(y) * size_t(width) + size_t(x)] =
                    static_cast<uint16_t>(sample(c, x, y));
    return doc;
}

// Opens PNG, BMP, TIFF and JPEG files through the Windows Imaging Component: the first page of a
// file of several (the document's note says so), a CMYK file as a CMYK document, an alpha
// channel or a colour table's transparent entries as the merged transparency.
// Gives false and a reason a person can act on when the file cannot be read.
bool LoadDocumentFile(const std::wstring& path, Document& doc, std::string& error);

}  // namespace stand_in
