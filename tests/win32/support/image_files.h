// Image files written page by page through the Windows Imaging Component, for fixtures the
// host's own writer does not make: CMYK pixels, files of several pages.
#pragma once

#include <wincodec.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct ImagePage {
    const GUID* format;  // the WIC pixel format of `pixels`
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerPixel;
    std::vector<uint8_t> pixels;  // rows top-down, without padding
};

// False and the reason when the container's encoder refuses a page as it is.
bool WriteImageFile(const std::wstring& path, const GUID& container,
                    const std::vector<ImagePage>& pages, std::string& error);

}  // namespace test_support
