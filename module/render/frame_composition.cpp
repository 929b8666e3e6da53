#include "module/render/frame_composition.h"

#include <algorithm>
#include <cstring>

#include "interface/device_library.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace frame_math {
namespace {

constexpr int32_t kFrameWidth = device_api::kFrameWidth;
constexpr int32_t kLineBytes = device_api::kFrameLineBytes;
constexpr int32_t kPixelBytes = device_api::kBytesPerPixel;
constexpr int32_t kBlockPixels = 16;  // the vector rows' step

// c x a / 255 rounded down; the product is at most 65025.
uint8_t Attenuate(uint8_t color, uint8_t alpha) {
    return static_cast<uint8_t>(color * alpha / 255);
}

struct Run {
    int32_t start;
    int32_t end;
};

// A length centred in a limit, or the whole limit from 0 when it is as long or longer.
Run CentredRun(int32_t length, int32_t limit) {
    if (length <= 0) return Run{limit / 2, limit / 2};
    if (length >= limit) return Run{0, limit};
    const int32_t start = (limit - length) / 2;
    return Run{start, start + length};
}

bool PlanesHold(ConstByteSpan planes, int32_t width, int32_t height, int planeCount) {
    if (width <= 0 || height <= 0) return false;
    const uint64_t planeBytes = uint64_t(width) * uint64_t(height);
    return planeBytes <= planes.size / planeCount;
}

int PlanesNeeded(bool applyTransparency) {
    return applyTransparency ? kPlaneCount : kColorPlaneCount;
}

bool LiesInFrame(const PixelRect& r, ByteSpan frame) {
    const int64_t frameLines = int64_t(frame.size / kLineBytes);
    return 0 <= r.top && r.top <= r.bottom && r.bottom <= frameLines && 0 <= r.left &&
           r.left <= r.right && r.right <= kFrameWidth;
}

void FillGray(uint8_t* start, int64_t bytes) {
    if (bytes > 0) std::memset(start, kFrameGray, size_t(bytes));
}

// Gray below, above and beside the placement rectangle; the rectangle itself is left for
// the picture, so that no byte is written twice.
void FillAroundPlacement(ByteSpan frame, const PixelRect& placement, int32_t lines) {
    FillGray(frame.data, int64_t(placement.top) * kLineBytes);
    const int64_t rightBand = int64_t(kFrameWidth - placement.right) * kPixelBytes;
    for (int32_t line = placement.top; line < placement.bottom; ++line) {
        uint8_t* start = frame.data + size_t(line) * kLineBytes;
        FillGray(start, int64_t(placement.left) * kPixelBytes);
        FillGray(start + size_t(placement.right) * kPixelBytes, rightBand);
    }
    FillGray(frame.data + size_t(placement.bottom) * kLineBytes,
             int64_t(lines - placement.bottom) * kLineBytes);
}

PlaneRow Advance(const PlaneRow& row, size_t pixels) {
    return PlaneRow{row.red + pixels, row.green + pixels, row.blue + pixels,
                    row.transparency != nullptr ? row.transparency + pixels : nullptr};
}

#if defined(__SSE2__)

// Interleaves three streams of sixteen-bit words X, Y, Z into X0 Y0 Z0 X1 Y1 Z1 ... and
// stores the 48 bytes. Each step pairs neighbours of the next width with shifts and masks
// (no shuffles) until whole 64-bit lanes remain, which three unpacks put in order. The
// 32-bit build has eight vector registers, so each step keeps a single mask and takes its
// complement with andnot.
void StoreInterleavedWords(__m128i x, __m128i y, __m128i z, uint8_t* out) {
    const __m128i low16 = _mm_set1_epi32(0x0000FFFF);
    // Doublewords A = X0 Y0, B = Z0 X1, C = Y1 Z1 of each pair of words.
    const __m128i a = _mm_or_si128(_mm_and_si128(x, low16), _mm_slli_epi32(y, 16));
    const __m128i b = _mm_or_si128(_mm_and_si128(z, low16), _mm_andnot_si128(low16, x));
    const __m128i c = _mm_or_si128(_mm_srli_epi32(y, 16), _mm_andnot_si128(low16, z));

    const __m128i low32 = _mm_set_epi32(0, -1, 0, -1);
    // Quadwords P = A0 B0, Q = C0 A1, S = B1 C1 of each pair of doublewords.
    const __m128i p = _mm_or_si128(_mm_and_si128(a, low32), _mm_slli_epi64(b, 32));
    const __m128i q = _mm_or_si128(_mm_and_si128(c, low32), _mm_andnot_si128(low32, a));
    const __m128i s = _mm_or_si128(_mm_srli_epi64(b, 32), _mm_andnot_si128(low32, c));

    __m128i* dst = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(dst, _mm_unpacklo_epi64(p, q));
    _mm_storeu_si128(dst + 1,
                     _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(s), _mm_castsi128_pd(p), 2)));
    _mm_storeu_si128(dst + 2, _mm_unpackhi_epi64(q, s));
}

__m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Sixteen blue, green and red bytes as the byte pairs (b g), (r b'), (g' r') of each even
// pixel and its odd neighbour '.
void StorePixels(__m128i blue, __m128i green, __m128i red, uint8_t* out) {
    const __m128i low8 = _mm_set1_epi16(0x00FF);
    const __m128i x = _mm_or_si128(_mm_and_si128(blue, low8), _mm_slli_epi16(green, 8));
    const __m128i y = _mm_or_si128(_mm_and_si128(red, low8), _mm_andnot_si128(low8, blue));
    const __m128i z = _mm_or_si128(_mm_srli_epi16(green, 8), _mm_andnot_si128(low8, red));
    StoreInterleavedWords(x, y, z, out);
}

// x / 255 rounded down for every x below 65536: (x * 0x8081) >> 23. The excess of
// 0x8081 / 2^23 over 1/255 adds less than 0.004 to a quotient whose fraction is at most
// 254/255, so the floor never moves.
__m128i DivideBy255(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

struct EvenOdd {
    __m128i even;  // the even pixels' bytes, one per 16-bit lane
    __m128i odd;
};

EvenOdd Split(__m128i bytes) {
    return EvenOdd{_mm_and_si128(bytes, _mm_set1_epi16(0x00FF)), _mm_srli_epi16(bytes, 8)};
}

EvenOdd AttenuateLanes(__m128i bytes, const EvenOdd& alpha) {
    const EvenOdd c = Split(bytes);
    return EvenOdd{DivideBy255(_mm_mullo_epi16(c.even, alpha.even)),
                   DivideBy255(_mm_mullo_epi16(c.odd, alpha.odd))};
}

void StoreAttenuatedPixels(__m128i blue, __m128i green, __m128i red, __m128i transparency,
                           uint8_t* out) {
    const EvenOdd alpha = Split(transparency);
    const EvenOdd b = AttenuateLanes(blue, alpha);
    const EvenOdd g = AttenuateLanes(green, alpha);
    const EvenOdd r = AttenuateLanes(red, alpha);
    const __m128i x = _mm_or_si128(b.even, _mm_slli_epi16(g.even, 8));
    const __m128i y = _mm_or_si128(r.even, _mm_slli_epi16(b.odd, 8));
    const __m128i z = _mm_or_si128(g.odd, _mm_slli_epi16(r.odd, 8));
    StoreInterleavedWords(x, y, z, out);
}

// Byte k of the output block b (bytes 16b to 16b + 15 of sixteen pixels) is byte 16b + k of
// the blue, green, red sequence: colour (16b + k) mod 3 of pixel (16b + k) div 3. One shuffle
// mask per block and colour picks those bytes from the colour's sixteen samples; a byte of
// 0x80 leaves a zero for the other two colours to fill.
struct ShuffleMasks {
    alignas(16) uint8_t bytes[3][3][16];  // [block][colour: blue, green, red][byte]
};

constexpr ShuffleMasks MakeShuffleMasks() {
    ShuffleMasks masks{};
    for (int block = 0; block < 3; ++block)
        for (int colour = 0; colour < 3; ++colour)
            for (int k = 0; k < 16; ++k) {
                const int at = 16 * block + k;
                masks.bytes[block][colour][k] = at % 3 == colour ? uint8_t(at / 3) : uint8_t(0x80);
            }
    return masks;
}

constexpr ShuffleMasks kShuffleMasks = MakeShuffleMasks();

#define VP_SSSE3 __attribute__((target("ssse3")))
// The block helpers are inlined into the row loops in both builds, so the 32-bit one does not
// pass the row on the stack for every block.
#define VP_SSSE3_INLINE inline __attribute__((target("ssse3"), always_inline))

VP_SSSE3_INLINE __m128i Gather(__m128i samples, int block, int colour) {
    const __m128i mask =
        _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffleMasks.bytes[block][colour]));
    return _mm_shuffle_epi8(samples, mask);
}

VP_SSSE3_INLINE void StorePixelsShuffled(__m128i blue, __m128i green, __m128i red, uint8_t* out) {
    __m128i* dst = reinterpret_cast<__m128i*>(out);
    for (int block = 0; block < 3; ++block) {
        const __m128i bytes = _mm_or_si128(
            _mm_or_si128(Gather(blue, block, 0), Gather(green, block, 1)), Gather(red, block, 2));
        _mm_storeu_si128(dst + block, bytes);
    }
}

// Sixteen samples times their transparency, back in pixel order.
__m128i AttenuateBytes(__m128i bytes, const EvenOdd& alpha) {
    const EvenOdd c = AttenuateLanes(bytes, alpha);
    return _mm_or_si128(c.even, _mm_slli_epi16(c.odd, 8));
}

// The row is taken by value: its pointers then stay in registers, where through a reference
// every store to the frame (which may alias anything) would make the compiler load them again.
VP_SSSE3_INLINE void PackBlockShuffled(const PlaneRow row, int32_t x, uint8_t* out) {
    StorePixelsShuffled(Load16(row.blue + x), Load16(row.green + x), Load16(row.red + x),
                        out + size_t(x) * kPixelBytes);
}

VP_SSSE3_INLINE void PackAttenuatedBlockShuffled(const PlaneRow row, int32_t x, uint8_t* out) {
    const EvenOdd alpha = Split(Load16(row.transparency + x));
    StorePixelsShuffled(AttenuateBytes(Load16(row.blue + x), alpha),
                        AttenuateBytes(Load16(row.green + x), alpha),
                        AttenuateBytes(Load16(row.red + x), alpha), out + size_t(x) * kPixelBytes);
}

bool DetectSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

#endif

void PackRow(const PlaneRow& row, int32_t count, uint8_t* out) {
#if defined(__SSE2__)
    if (ProcessorHasSsse3()) {
        PackRowSsse3(row, count, out);
    } else {
        PackRowSse2(row, count, out);
    }
#else
    PackRowScalar(row, count, out);
#endif
}

}  // namespace

void PackRowScalar(const PlaneRow& row, int32_t count, uint8_t* out) {
    if (row.transparency != nullptr) {
        for (int32_t x = 0; x < count; ++x, out += kPixelBytes) {
            const uint8_t alpha = row.transparency[x];
            out[0] = Attenuate(row.blue[x], alpha);
            out[1] = Attenuate(row.green[x], alpha);
            out[2] = Attenuate(row.red[x], alpha);
        }
        return;
    }
    for (int32_t x = 0; x < count; ++x, out += kPixelBytes) {
        out[0] = row.blue[x];
        out[1] = row.green[x];
        out[2] = row.red[x];
    }
}

#if defined(__SSE2__)
void PackRowSse2(const PlaneRow& row, int32_t count, uint8_t* out) {
    if (count < kBlockPixels) {
        PackRowScalar(row, count, out);
        return;
    }
    // A copy of the pointers, which the frame's stores cannot alias (see PackBlockShuffled).
    const PlaneRow p = row;
    const auto packBlock = [&](int32_t x) {
        uint8_t* to = out + size_t(x) * kPixelBytes;
        if (p.transparency != nullptr) {
            StoreAttenuatedPixels(Load16(p.blue + x), Load16(p.green + x), Load16(p.red + x),
                                  Load16(p.transparency + x), to);
        } else {
            StorePixels(Load16(p.blue + x), Load16(p.green + x), Load16(p.red + x), to);
        }
    };
    int32_t x = 0;
    for (; x + kBlockPixels <= count; x += kBlockPixels) packBlock(x);
    // The last block ends at the row's end and overlaps the one before: the same bytes again.
    if (x < count) packBlock(count - kBlockPixels);
}

bool ProcessorHasSsse3() {
    static const bool has = DetectSsse3();
    return has;
}

VP_SSSE3 void PackRowSsse3(const PlaneRow& row, int32_t count, uint8_t* out) {
    if (count < kBlockPixels) {
        PackRowScalar(row, count, out);
        return;
    }
    const PlaneRow pointers = row;
    const int32_t last = count - kBlockPixels;
    if (pointers.transparency != nullptr) {
        for (int32_t x = 0; x < last; x += kBlockPixels)
            PackAttenuatedBlockShuffled(pointers, x, out);
        PackAttenuatedBlockShuffled(pointers, last, out);
        return;
    }
    for (int32_t x = 0; x < last; x += kBlockPixels) PackBlockShuffled(pointers, x, out);
    // The last block ends at the row's end and may overlap the one before: the same bytes.
    PackBlockShuffled(pointers, last, out);
}
#endif

PixelRect PicturePlacement(int32_t width, int32_t height, int32_t lines) {
    const Run columns = CentredRun(width, kFrameWidth);
    const Run rows = CentredRun(height, lines);
    return PixelRect{rows.start, columns.start, rows.end, columns.end};
}

void PackPlanes(int32_t width, int32_t height, ConstByteSpan planes, ByteSpan frame,
                const PixelRect& placement, bool applyTransparency) {
    if (!PlanesHold(planes, width, height, PlanesNeeded(applyTransparency)) ||
        !LiesInFrame(placement, frame)) {
        return;
    }
    const size_t planeBytes = size_t(width) * size_t(height);
    const PlaneRow top{planes.data, planes.data + planeBytes, planes.data + 2 * planeBytes,
                       applyTransparency ? planes.data + kTransparencyPlane * planeBytes : nullptr};
    const int32_t rows = std::min(height, placement.bottom - placement.top);
    const int32_t columns = std::min(width, placement.right - placement.left);
    uint8_t* line =
        frame.data + size_t(placement.top) * kLineBytes + size_t(placement.left) * kPixelBytes;
    // The frame's first stored line is the bottom of the picture: its last row.
    for (int32_t j = 0; j < rows; ++j, line += kLineBytes) {
        const size_t sourceRow = size_t(height - 1 - j);
        PackRow(Advance(top, sourceRow * size_t(width)), columns, line);
    }
}

void ComposeFrame(ConstByteSpan planes, ByteSpan frame, int32_t width, int32_t height,
                  int32_t lines, bool hasTransparency) {
    if (lines <= 0 || frame.size / kLineBytes < size_t(lines)) return;
    const ByteSpan whole{frame.data, size_t(lines) * kLineBytes};
    if (!PlanesHold(planes, width, height, PlanesNeeded(hasTransparency))) {
        FillGray(whole.data, int64_t(whole.size));
        return;
    }
    const PixelRect placement = PicturePlacement(width, height, lines);
    FillAroundPlacement(whole, placement, lines);
    PackPlanes(width, height, planes, whole, placement, hasTransparency);
}

}  // namespace frame_math
