// The frame math over arbitrary document sizes, settings, pixel aspects and plane contents:
// the geometry must give rectangles whose planar picture fits the frame's reach, the readers'
// pixel work and the composition must stay inside the buffers they are given, and the frame
// must equal a plain byte-by-byte composition of the same planes. A placement of its own is
// also handed straight to PackPlanes, which must write only inside the frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "interface/device_library.h"
#include "module/render/frame_composition.h"
#include "module/render/frame_geometry.h"
#include "module/render/planar_image.h"
#include "tests/shared/reference_composition.h"

namespace {

using frame_math::ByteSpan;
using frame_math::ConstByteSpan;
using fuzz_input::Input;

constexpr int kWidth = device_api::kFrameWidth;
constexpr int kLineBytes = device_api::kFrameLineBytes;
// No mapping makes a picture taller than the frame is wide, nor wider than the frame.
constexpr int64_t kLongestSide = kWidth;

frame_math::GeometryInputs TakeGeometryInputs(Input& in) {
    frame_math::GeometryInputs g;
    g.columns = in.Take<int16_t>();
    g.rows = in.Take<int16_t>();
    const uint8_t flags = in.Take<uint8_t>();
    const int32_t pixelAspect = in.Take<int32_t>();
    if (flags & 1) g.pixelAspect = pixelAspect;
    g.outputMode = (flags & 2) ? in.Take<int8_t>() : 0;
    g.aspectRatio = (flags & 4) ? in.Take<uint8_t>() : 0;
    g.imageSize = in.Take<int8_t>();
    g.placement = in.Take<int32_t>();
    return g;
}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

ORACLE_UNTRACED bool SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

frame_math::PlanarExtent CheckExtents(const frame_math::FrameGeometry& geometry) {
    const frame_math::PlanarExtent extent = frame_math::PlanarExtentOf(geometry.destination);
    Check(extent.width <= kLongestSide && extent.height <= kLongestSide);
    const auto read = frame_math::ReadExtentOf(geometry.destination);
    Check(read.has_value() && read->planeBytes == extent.planeBytes);
    return extent;
}

void CheckComposition(Input& in, const frame_math::PlanarExtent& extent, int lines) {
    std::vector<uint8_t> planes(frame_math::kPlaneCount * extent.planeBytes);
    in.Fill(planes);
    const bool transparency = in.Take<uint8_t>() & 1;
    const uint8_t mode = in.Take<uint8_t>();
    if (mode & 1) {
        frame_math::ExpandGrayPlanes(ByteSpan{planes.data(), planes.size()}, extent.planeBytes);
    }
    if (mode & 2) {
        const std::vector<uint8_t> indices(planes.begin(), planes.begin() + extent.planeBytes);
        uint8_t tables[3][frame_math::kColorTableEntries];
        for (int k = 0; k < frame_math::kColorTableEntries; ++k)
            for (int p = 0; p < 3; ++p) tables[p][k] = uint8_t(k * (p + 3) + mode);
        frame_math::ApplyColorTables(ConstByteSpan{indices.data(), indices.size()},
                                     {tables[0], tables[1], tables[2]},
                                     ByteSpan{planes.data(), planes.size()}, extent.planeBytes);
    }

    std::vector<uint8_t> frame(size_t(lines) * kLineBytes);
    frame_math::ComposeFrame(ConstByteSpan{planes.data(), planes.size()},
                             ByteSpan{frame.data(), frame.size()}, extent.width, extent.height,
                             lines, transparency);
    Check(SameBytes(frame, reference_composition::PlainFrame(planes.data(), extent.width,
                                                             extent.height, lines, transparency)));
}

ORACLE_UNTRACED void CheckOutsideUntouched(const std::vector<uint8_t>& frame,
                                           const PixelRect& placement, int lines) {
    for (int line = 0; line < lines; ++line)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = line >= placement.top && line < placement.bottom &&
                                x >= placement.left && x < placement.right;
            const uint8_t* p = &frame[size_t(line) * kLineBytes + size_t(x) * 3];
            if (!inside) Check(p[0] == 7 && p[1] == 7 && p[2] == 7);
        }
}

// Any placement and any picture size: only the frame's bytes inside the placement may change.
void CheckPackPlanes(Input& in, int lines) {
    const int32_t width = in.Take<int16_t>() % 800;
    const int32_t height = in.Take<int16_t>() % 700;
    PixelRect placement;
    placement.top = in.Take<int16_t>();
    placement.left = in.Take<int16_t>();
    placement.bottom = in.Take<int16_t>();
    placement.right = in.Take<int16_t>();
    const bool transparency = in.Take<uint8_t>() & 1;
    const size_t planeBytes = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    std::vector<uint8_t> planes(frame_math::kPlaneCount * planeBytes);
    in.Fill(planes);
    std::vector<uint8_t> frame(size_t(lines) * kLineBytes, 7);
    frame_math::PackPlanes(width, height, ConstByteSpan{planes.data(), planes.size()},
                           ByteSpan{frame.data(), frame.size()}, placement, transparency);
    CheckOutsideUntouched(frame, placement, lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t what = in.Take<uint8_t>();
    const frame_math::GeometryInputs inputs = TakeGeometryInputs(in);
    const int lines = frame_math::FrameLines(inputs.outputMode);
    if (what & 1) {
        CheckPackPlanes(in, lines);
        return 0;
    }
    const frame_math::FrameGeometry geometry = frame_math::ComputeGeometry(inputs);
    const frame_math::PlanarExtent extent = CheckExtents(geometry);
    if (inputs.columns <= 0 || inputs.rows <= 0) Check(extent.planeBytes == 0);
    // Whole frames are slow under the sanitizers: most inputs try the geometry alone.
    if (what & 2) CheckComposition(in, extent, lines);
    return 0;
}
