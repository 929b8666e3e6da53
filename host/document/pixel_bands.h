// What the document loader and the image writer share in moving pixels between a document and
// the Windows Imaging Component: rows go a band at a time, so that a large image never needs a
// second whole-image buffer, and a pixel layout marks that it has no alpha sample.
#pragma once

#include <algorithm>
#include <cstddef>

namespace stand_in {

constexpr int kNoAlpha = -1;

// The rows of `stride` bytes in one band: as many as fit in 4 MiB, at least one, at most the
// image's `height`.
inline size_t RowsPerBand(size_t stride, size_t height) {
    constexpr size_t kBandBytes = 4 * 1024 * 1024;
    return std::max<size_t>(1, std::min<size_t>(kBandBytes / stride, height));
}

}  // namespace stand_in
