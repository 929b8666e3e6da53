#include "module/render/frame_composition.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "common/processor_variants.h"
#include "interface/device_library.h"

namespace frame_math {
namespace {

constexpr int32_t kFrameWidth = device_api::kFrameWidth;
constexpr int32_t kLineBytes = device_api::kFrameLineBytes;
constexpr int32_t kPixelBytes = device_api::kBytesPerPixel;
constexpr int32_t kBlockPixels = 16;      // the SSE2 rows' step
constexpr int32_t kWideBlockPixels = 32;  // the AVX2 rows' step: a sixteen-pixel block per lane

// c x a / 255 rounded down; the product is at most 65025.
uint8_t Attenuate(uint8_t color, uint8_t alpha) {
    return static_cast<uint8_t>(color * alpha / 255);
}

struct Run {
    int32_t start;
    int32_t end;
};

// A length centred in a limit, or the whole limit from 0 when it is as long or longer.
Run CenterWithin(int32_t length, int32_t limit) {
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
// the picture, so that no byte is written twice. In memory the right band of one line and the
// left band of the next are one run, as are the lines below the picture with its first line's
// left band and its last line's right band with the lines above: one fill per run.
void FillAroundPlacement(ByteSpan frame, const PixelRect& placement, int32_t lines) {
    const auto offset = [](int32_t line, int32_t pixel) {
        return int64_t(line) * kLineBytes + int64_t(pixel) * kPixelBytes;
    };
    int64_t runStart = 0;
    for (int32_t line = placement.top; line < placement.bottom; ++line) {
        FillGray(frame.data + runStart, offset(line, placement.left) - runStart);
        runStart = offset(line, placement.right);
    }
    FillGray(frame.data + runStart, offset(lines, 0) - runStart);
}

PlaneRow Advance(const PlaneRow& row, size_t pixels) {
    return PlaneRow{row.red + pixels, row.green + pixels, row.blue + pixels,
                    row.transparency != nullptr ? row.transparency + pixels : nullptr};
}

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

// The AVX2 rows pack sixteen pixels in each 128-bit lane, pixels 0-15 in the low lane and
// 16-31 in the high one, by byte shuffles; every shuffle and unpack stays within its lane, so
// the same masks serve both, and the lanes' output blocks are put in order when stored.
// Sixteen pixels are three output blocks of sixteen bytes; output byte p is colour p mod 3
// (blue, green, red) of pixel p div 3. Blue and green come as (blue, green) byte pairs, pixels
// 0-7 in one register and 8-15 in another; block b reads the pairs of one register whose
// first pixel is kPairsFirstPixel[b] (block 1 the register aligned from both at pixel 5).
// Red comes either as sixteen bytes or, in the attenuated rows, as the high bytes of sixteen
// 16-bit lanes laid out like the pairs. A mask byte of 0x80 leaves a zero for the other
// source to fill.
constexpr int kPairsFirstPixel[3] = {0, 5, 8};
constexpr int kAlignedPairsBytes = 2 * kPairsFirstPixel[1];

struct ShuffleMasks {
    alignas(16) uint8_t pairs[3][16];
    alignas(16) uint8_t redBytes[3][16];
    alignas(16) uint8_t redWords[3][16];
};

constexpr ShuffleMasks MakeShuffleMasks() {
    ShuffleMasks masks{};
    for (int block = 0; block < 3; ++block)
        for (int k = 0; k < 16; ++k) {
            const int pixel = (16 * block + k) / 3;
            const int colour = (16 * block + k) % 3;
            const int pair = 2 * (pixel - kPairsFirstPixel[block]);
            const bool red = colour == 2;
            masks.pairs[block][k] = red ? uint8_t(0x80) : uint8_t(pair + colour);
            masks.redBytes[block][k] = red ? uint8_t(pixel) : uint8_t(0x80);
            masks.redWords[block][k] = red ? uint8_t(pair + 1) : uint8_t(0x80);
        }
    return masks;
}

constexpr ShuffleMasks kShuffleMasks = MakeShuffleMasks();

// The block helpers are inlined into the row loop, so the 32-bit build does not pass the row
// on the stack for every block.
VP_AVX2_INLINE __m256i Load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

VP_AVX2_INLINE __m256i Shuffle(__m256i bytes, const uint8_t (&mask)[16]) {
    return _mm256_shuffle_epi8(
        bytes, _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(mask))));
}

VP_AVX2_INLINE __m256i AlignedPairs(__m256i low, __m256i high) {
    return _mm256_alignr_epi8(high, low, kAlignedPairsBytes);
}

// Blocks 0, 1, 2 of the low lane, then of the high lane: 96 bytes.
VP_AVX2_INLINE void StorePairsWithRed(__m256i low, __m256i high, __m256i red0, __m256i red1,
                                      __m256i red2, uint8_t* out) {
    const __m256i block0 = _mm256_or_si256(Shuffle(low, kShuffleMasks.pairs[0]), red0);
    const __m256i block1 =
        _mm256_or_si256(Shuffle(AlignedPairs(low, high), kShuffleMasks.pairs[1]), red1);
    const __m256i block2 = _mm256_or_si256(Shuffle(high, kShuffleMasks.pairs[2]), red2);
    __m256i* dst = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(dst, _mm256_permute2x128_si256(block0, block1, 0x20));
    _mm256_storeu_si256(dst + 1, _mm256_permute2x128_si256(block2, block0, 0x30));
    _mm256_storeu_si256(dst + 2, _mm256_permute2x128_si256(block1, block2, 0x31));
}

VP_AVX2_INLINE void StoreWidePixels(__m256i blue, __m256i green, __m256i red, uint8_t* out) {
    StorePairsWithRed(_mm256_unpacklo_epi8(blue, green), _mm256_unpackhi_epi8(blue, green),
                      Shuffle(red, kShuffleMasks.redBytes[0]),
                      Shuffle(red, kShuffleMasks.redBytes[1]),
                      Shuffle(red, kShuffleMasks.redBytes[2]), out);
}

// c x a / 255 rounded down is, for every pair of bytes, the high byte of the high half of
// (257 c) x (256 a + 1): the two factors are the byte pairs (c, c) and (1, a), which unpacking
// makes without arithmetic, and one unsigned high multiply gives sixteen bits of which the
// upper eight are the quotient.
struct WideHalves {
    __m256i low;   // pixels 0-7 of each lane, one per 16-bit lane
    __m256i high;  // pixels 8-15 of each lane
};

// The quotients in the high byte of each 16-bit lane.
VP_AVX2_INLINE WideHalves TransparencyFactors(__m256i transparency) {
    const __m256i ones = _mm256_set1_epi8(1);
    return WideHalves{_mm256_unpacklo_epi8(ones, transparency),
                      _mm256_unpackhi_epi8(ones, transparency)};
}

VP_AVX2_INLINE WideHalves Attenuated(__m256i colour, const WideHalves& factors) {
    return WideHalves{_mm256_mulhi_epu16(_mm256_unpacklo_epi8(colour, colour), factors.low),
                      _mm256_mulhi_epu16(_mm256_unpackhi_epi8(colour, colour), factors.high)};
}

VP_AVX2_INLINE __m256i PairsFromHighBytes(__m256i blue, __m256i green) {
    const __m256i highByte = _mm256_set1_epi16(static_cast<short>(0xFF00));
    return _mm256_blendv_epi8(_mm256_srli_epi16(blue, 8), green, highByte);
}

VP_AVX2_INLINE void StoreWideAttenuatedPixels(__m256i blue, __m256i green, __m256i red,
                                              __m256i transparency, uint8_t* out) {
    const WideHalves factors = TransparencyFactors(transparency);
    const WideHalves b = Attenuated(blue, factors);
    const WideHalves g = Attenuated(green, factors);
    const WideHalves r = Attenuated(red, factors);
    StorePairsWithRed(PairsFromHighBytes(b.low, g.low), PairsFromHighBytes(b.high, g.high),
                      Shuffle(r.low, kShuffleMasks.redWords[0]),
                      Shuffle(AlignedPairs(r.low, r.high), kShuffleMasks.redWords[1]),
                      Shuffle(r.high, kShuffleMasks.redWords[2]), out);
}

// The row is taken by value: its pointers then stay in registers, where through a reference
// every store to the frame (which may alias anything) would make the compiler load them again.
VP_AVX2_INLINE void PackWideBlock(const PlaneRow row, int32_t x, uint8_t* out) {
    StoreWidePixels(Load32(row.blue + x), Load32(row.green + x), Load32(row.red + x),
                    out + size_t(x) * kPixelBytes);
}

VP_AVX2_INLINE void PackAttenuatedWideBlock(const PlaneRow row, int32_t x, uint8_t* out) {
    StoreWideAttenuatedPixels(Load32(row.blue + x), Load32(row.green + x), Load32(row.red + x),
                              Load32(row.transparency + x), out + size_t(x) * kPixelBytes);
}

void PackRowPortable(const PlaneRow& row, int32_t count, uint8_t* out) {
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

void PackRowSse2(const PlaneRow& row, int32_t count, uint8_t* out) {
    if (count < kBlockPixels) {
        PackRowPortable(row, count, out);
        return;
    }
    // A copy of the pointers, which the frame's stores cannot alias (see PackWideBlock).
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

VP_AVX2 void PackRowAvx2(const PlaneRow& row, int32_t count, uint8_t* out) {
    if (count < kWideBlockPixels) {
        PackRowSse2(row, count, out);
        return;
    }
    const PlaneRow pointers = row;
    const int32_t last = count - kWideBlockPixels;
    if (pointers.transparency != nullptr) {
        for (int32_t x = 0; x < last; x += kWideBlockPixels)
            PackAttenuatedWideBlock(pointers, x, out);
        PackAttenuatedWideBlock(pointers, last, out);
        return;
    }
    for (int32_t x = 0; x < last; x += kWideBlockPixels) PackWideBlock(pointers, x, out);
    // The last block ends at the row's end and may overlap the one before: the same bytes.
    PackWideBlock(pointers, last, out);
}

using processor::InstructionSet;
constexpr RowPacker kRowPackers[] = {
    {InstructionSet::kPortable, PackRowPortable},
    {InstructionSet::kSse2, PackRowSse2},
    {InstructionSet::kAvx2, PackRowAvx2},
};
static_assert(processor::InOrder(kRowPackers), "portable first, the fastest last");

}  // namespace

RowPackers RunnableRowPackers() {
    static const RowPackers runnable = processor::RunnableOf(kRowPackers);
    return runnable;
}

PixelRect PicturePlacement(int32_t width, int32_t height, int32_t lines) {
    const Run columns = CenterWithin(width, kFrameWidth);
    const Run rows = CenterWithin(height, lines);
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
    const auto packRow = RunnableRowPackers().fastest().pack;
    uint8_t* line =
        frame.data + size_t(placement.top) * kLineBytes + size_t(placement.left) * kPixelBytes;
    // The frame's first stored line is the bottom of the picture: its last row.
    for (int32_t j = 0; j < rows; ++j, line += kLineBytes) {
        const size_t sourceRow = size_t(height - 1 - j);
        packRow(Advance(top, sourceRow * size_t(width)), columns, line);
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
