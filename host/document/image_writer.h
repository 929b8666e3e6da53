// Writes documents and device frames as image files through the Windows Imaging Component:
// the demo's frames and contact sheet, and test files in every format the host opens.
#pragma once

#include <cstdint>
#include <string>

#include "host/document/document.h"

namespace stand_in {

enum class ImageFileType { kPng, kBmp, kTiff, kJpeg };

// Keeps the document's mode and depth where the format can: gray, 16-bit gray, indexed with
// its colour table, RGB, 48-bit RGB; transparency becomes an alpha channel. Gives false and a
// reason when the file cannot be written or the format cannot hold the document's pixels.
bool SaveDocumentFile(const Document& doc, const std::wstring& path, ImageFileType type,
                      std::string& error);

// Three bytes per pixel, blue, green, red; lines `lineBytes` apart, the first line in memory
// shown at the bottom when `bottomUp` (the device frame's order).
struct BgrImage {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t lineBytes = 0;
    bool bottomUp = false;
};

bool SaveBgrImagePng(const BgrImage& image, const std::wstring& path, std::string& error);

}  // namespace stand_in
