// Opens an image file as a document through the Windows Imaging Component. The image mode
// follows the file's pixels: gray, indexed with its colour table, RGB or CMYK, 8 or 16 bits per
// sample, an alpha channel or the colour table's alpha becoming the merged transparency.
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/com_ptr.h"
#include "common/file_handle.h"
#include "common/system_message.h"
#include "common/utf8_text.h"
#include "host/document/declared_size.h"
#include "host/document/document.h"
#include "host/document/pixel_bands.h"
#include "host/document/wic_session.h"

namespace stand_in {

namespace {

// How the pixels are copied out: in `format`, each pixel `samplesPerPixel` samples of
// `bitsPerSample` bits, gray, red, green and blue, or cyan, magenta, yellow and black at
// `colour`, alpha at `alpha`.
struct PixelLayout {
    const GUID* format;
    host_api::ImageMode mode;
    int bitsPerSample;  // 8 or 16; packed gray levels and indices 1, 2, 4 or 8
    int samplesPerPixel;
    int colour[4];
    int alpha;
};

const PixelLayout kLayouts[] = {
    {&GUID_WICPixelFormatBlackWhite, host_api::kModeGrayscale, 1, 1, {0}, kNoAlpha},
    {&GUID_WICPixelFormat2bppGray, host_api::kModeGrayscale, 2, 1, {0}, kNoAlpha},
    {&GUID_WICPixelFormat4bppGray, host_api::kModeGrayscale, 4, 1, {0}, kNoAlpha},
    {&GUID_WICPixelFormat8bppGray, host_api::kModeGrayscale, 8, 1, {0}, kNoAlpha},
    {&GUID_WICPixelFormat16bppGray, host_api::kModeGray16, 16, 1, {0}, kNoAlpha},
    {&GUID_WICPixelFormat1bppIndexed, host_api::kModeIndexed, 1, 1, {0}, kNoAlpha},
    {&GUID_WICPixelFormat2bppIndexed, host_api::kModeIndexed, 2, 1, {0}, kNoAlpha},
    {&GUID_WICPixelFormat4bppIndexed, host_api::kModeIndexed, 4, 1, {0}, kNoAlpha},
    {&GUID_WICPixelFormat8bppIndexed, host_api::kModeIndexed, 8, 1, {0}, kNoAlpha},
    {&GUID_WICPixelFormat24bppBGR, host_api::kModeRGB, 8, 3, {2, 1, 0}, kNoAlpha},
    {&GUID_WICPixelFormat24bppRGB, host_api::kModeRGB, 8, 3, {0, 1, 2}, kNoAlpha},
    {&GUID_WICPixelFormat32bppBGR, host_api::kModeRGB, 8, 4, {2, 1, 0}, kNoAlpha},
    {&GUID_WICPixelFormat32bppBGRA, host_api::kModeRGB, 8, 4, {2, 1, 0}, 3},
    {&GUID_WICPixelFormat32bppRGBA, host_api::kModeRGB, 8, 4, {0, 1, 2}, 3},
    {&GUID_WICPixelFormat48bppRGB, host_api::kModeRGB48, 16, 3, {0, 1, 2}, kNoAlpha},
    {&GUID_WICPixelFormat48bppBGR, host_api::kModeRGB48, 16, 3, {2, 1, 0}, kNoAlpha},
    {&GUID_WICPixelFormat64bppRGBA, host_api::kModeRGB48, 16, 4, {0, 1, 2}, 3},
    {&GUID_WICPixelFormat64bppBGRA, host_api::kModeRGB48, 16, 4, {2, 1, 0}, 3},
    {&GUID_WICPixelFormat32bppCMYK, host_api::kModeCMYK, 8, 4, {0, 1, 2, 3}, kNoAlpha},
};

// PNG's gray with alpha has no pixel format of its own: decoders hand it out as RGBA with
// three equal colour channels, which are read back as the one gray channel.
const PixelLayout kGrayAlphaLayouts[] = {
    {&GUID_WICPixelFormat32bppBGRA, host_api::kModeGrayscale, 8, 4, {2}, 3},
    {&GUID_WICPixelFormat32bppRGBA, host_api::kModeGrayscale, 8, 4, {0}, 3},
    {&GUID_WICPixelFormat64bppRGBA, host_api::kModeGray16, 16, 4, {0}, 3},
    {&GUID_WICPixelFormat64bppBGRA, host_api::kModeGray16, 16, 4, {2}, 3},
};

// Formats read through a converter, and what they become.
struct Conversion {
    const GUID* from;
    const GUID* to;
};

const Conversion kConversions[] = {
    {&GUID_WICPixelFormat32bppPBGRA, &GUID_WICPixelFormat32bppBGRA},
    {&GUID_WICPixelFormat32bppPRGBA, &GUID_WICPixelFormat32bppBGRA},
    {&GUID_WICPixelFormat64bppPRGBA, &GUID_WICPixelFormat64bppRGBA},
};

const PixelLayout* LayoutFor(const GUID& format) {
    for (const PixelLayout& layout : kLayouts)
        if (IsEqualGUID(*layout.format, format)) return &layout;
    return nullptr;
}

const PixelLayout* GrayAlphaLayoutFor(const GUID& format) {
    for (const PixelLayout& layout : kGrayAlphaLayouts)
        if (IsEqualGUID(*layout.format, format)) return &layout;
    return nullptr;
}

// The first bytes of a file: enough for its kind, and for the size and colour type a PNG's
// header or the size a BMP's headers give, before any decoder sets out to read the pixels.
struct FileStart {
    uint8_t bytes[sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)] = {};
    size_t length = 0;

    bool StartsWith(const char* signature, size_t length) const {
        return this->length >= length && std::memcmp(bytes, signature, length) == 0;
    }
    uint32_t Big32(size_t at) const {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    }
};

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
constexpr size_t kPngSignatureBytes = sizeof kPngSignature - 1;
constexpr size_t kPngWidthAt = 16, kPngHeightAt = 20, kPngColourTypeAt = 25;

FileStart ReadFileStart(const std::wstring& path) {
    FileStart start;
    const common::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return start;
    DWORD read = 0;
    if (ReadFile(file.get(), start.bytes, DWORD(sizeof start.bytes), &read, nullptr))
        start.length = read;
    return start;
}

// "PNG", "BMP", "TIFF" or "JPEG" by the file's signature; null for any other file.
const char* KindOf(const FileStart& start) {
    if (start.StartsWith(kPngSignature, 8)) return "PNG";
    if (start.StartsWith("BM", 2)) return "BMP";
    if (start.StartsWith("II*\0", 4) || start.StartsWith("MM\0*", 4)) return "TIFF";
    if (start.StartsWith("\xFF\xD8\xFF", 3)) return "JPEG";
    return nullptr;
}

// Up to `most` bytes from the start of the file.
std::vector<uint8_t> ReadLeadingBytes(const std::wstring& path, size_t most) {
    std::vector<uint8_t> bytes(most);
    const common::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD read = 0;
    if (!file.valid() || !ReadFile(file.get(), bytes.data(), DWORD(most), &read, nullptr)) read = 0;
    bytes.resize(read);
    return bytes;
}

// The size a PNG or BMP file's header gives, or a JPEG's frame header or a TIFF's first
// directory near the start, when the file has one.
bool DeclaredSize(const std::wstring& path, const FileStart& start, int64_t& width,
                  int64_t& height) {
    const char* kind = KindOf(start);
    if (kind && (std::strcmp(kind, "JPEG") == 0 || std::strcmp(kind, "TIFF") == 0)) {
        const std::vector<uint8_t> bytes = ReadLeadingBytes(path, kDeclaredSizeBytes);
        return std::strcmp(kind, "JPEG") == 0
                   ? JpegDeclaredSize(bytes.data(), bytes.size(), width, height)
                   : TiffDeclaredSize(bytes.data(), bytes.size(), width, height);
    }
    if (start.StartsWith(kPngSignature, kPngSignatureBytes) && start.length >= kPngHeightAt + 4) {
        width = start.Big32(kPngWidthAt);
        height = start.Big32(kPngHeightAt);
        return true;
    }
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    if (!start.StartsWith("BM", 2) || start.length < sizeof file + sizeof info) return false;
    std::memcpy(&file, start.bytes, sizeof file);
    std::memcpy(&info, start.bytes + sizeof file, sizeof info);
    if (info.biSize < sizeof info) return false;  // the older core header has 16-bit sides
    width = std::abs(int64_t(info.biWidth));
    height = std::abs(int64_t(info.biHeight));
    return true;
}

int PngColourType(const FileStart& start) {
    if (!start.StartsWith(kPngSignature, kPngSignatureBytes) || start.length <= kPngColourTypeAt)
        return -1;
    return start.bytes[kPngColourTypeAt];
}

constexpr int kPngGrayWithAlpha = 4;

// Anything else is read as 8-bit BGR, which every decoder's converter offers.
const GUID& ConversionTarget(const GUID& format) {
    for (const Conversion& conversion : kConversions)
        if (IsEqualGUID(*conversion.from, format)) return *conversion.to;
    return GUID_WICPixelFormat24bppBGR;
}

std::string Quoted(const std::wstring& path) { return "\"" + common::Utf8(path) + "\""; }

bool Fail(std::string& error, std::string reason) {
    error = std::move(reason);
    return false;
}

// Why a file cannot even be opened, in words that say what to do about it.
bool CheckFileExists(const std::wstring& path, std::string& error) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
            code == ERROR_INVALID_NAME || code == ERROR_BAD_NETPATH) {
            error = "cannot open " + Quoted(path) + ": there is no such file";
        } else {
            error = "cannot open " + Quoted(path) + ": " + common::DescribeSystemError(code);
        }
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = "cannot open " + Quoted(path) + ": it is a folder, not an image file";
        return false;
    }
    return true;
}

// What decoders say of a file they cannot make sense of. A file that starts as a PNG, BMP,
// TIFF or JPEG image does is then damaged or cut short; any other is not an image at all.
bool IsUnreadableContent(HRESULT code) {
    switch (code) {
        case WINCODEC_ERR_COMPONENTNOTFOUND:
        case WINCODEC_ERR_UNKNOWNIMAGEFORMAT:
        case WINCODEC_ERR_BADHEADER:
        case WINCODEC_ERR_BADIMAGE:
        case WINCODEC_ERR_BADSTREAMDATA:
        case WINCODEC_ERR_STREAMREAD:
        case WINCODEC_ERR_FRAMEMISSING:
        case HRESULT_FROM_WIN32(ERROR_HANDLE_EOF):
        case E_FAIL:
            return true;
        default:
            return false;
    }
}

std::string DecoderError(const std::wstring& path, const char* kind, HRESULT code) {
    if (code == E_ACCESSDENIED || code == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION))
        return "cannot open " + Quoted(path) + ": access is denied or the file is in use";
    if (code == E_OUTOFMEMORY)
        return "cannot open " + Quoted(path) + ": there is not enough memory for it";
    if (IsUnreadableContent(code)) {
        if (kind)
            return "cannot read " + Quoted(path) + ": the " + kind +
                   " image is damaged or incomplete";
        if (code == WINCODEC_ERR_COMPONENTNOTFOUND || code == WINCODEC_ERR_UNKNOWNIMAGEFORMAT)
            return "cannot read " + Quoted(path) +
                   ": it is not a PNG, BMP, TIFF or JPEG image (no decoder recognises it)";
        return "cannot read " + Quoted(path) + ": the image is damaged or incomplete";
    }
    return "cannot read " + Quoted(path) + ": " + common::DescribeSystemError(uint32_t(code));
}

std::string SizeError(const std::wstring& path, const std::string& problem) {
    return "cannot open " + Quoted(path) + ": " + problem;
}

// The colour table, and the opacity of each entry (a PNG's transparent entries).
bool ReadPalette(IWICImagingFactory* factory, IWICBitmapDecoder* decoder,
                 IWICBitmapFrameDecode* frame, Document& doc, uint8_t (&opacity)[256]) {
    common::ComPtr<IWICPalette> palette;
    if (FAILED(factory->CreatePalette(palette.Out()))) return false;
    if (FAILED(frame->CopyPalette(palette.get())) && FAILED(decoder->CopyPalette(palette.get())))
        return false;
    WICColor colours[256] = {};
    UINT count = 0;
    if (FAILED(palette->GetColors(256, colours, &count))) return false;
    std::fill(std::begin(opacity), std::end(opacity), uint8_t(255));
    for (UINT i = 0; i < count; ++i) {
        opacity[i] = uint8_t(colours[i] >> 24);
        doc.palette[0][i] = uint8_t(colours[i] >> 16);
        doc.palette[1][i] = uint8_t(colours[i] >> 8);
        doc.palette[2][i] = uint8_t(colours[i]);
    }
    return true;
}

uint32_t SampleAt(const uint8_t* row, const PixelLayout& layout, size_t x, int position) {
    if (layout.bitsPerSample == 16) {
        const uint8_t* p = row + (x * size_t(layout.samplesPerPixel) + size_t(position)) * 2;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8;  // WIC buffers are little-endian
    }
    if (layout.bitsPerSample == 8)
        return row[x * size_t(layout.samplesPerPixel) + size_t(position)];
    // Packed indices, the leftmost pixel in the most significant bits.
    const size_t bit = x * size_t(layout.bitsPerSample);
    const int shift = 8 - layout.bitsPerSample - int(bit % 8);
    return (uint32_t(row[bit / 8]) >> shift) & ((1u << layout.bitsPerSample) - 1);
}

// Packed gray levels are read unpacked and stretched to the 8-bit range, so that white
// stays white; the converters of some systems refuse these formats.
uint16_t CompositeSample(const uint8_t* row, const PixelLayout& layout, size_t x, int position) {
    const uint32_t level = SampleAt(row, layout, x, position);
    if (layout.mode != host_api::kModeGrayscale || layout.bitsPerSample >= 8)
        return uint16_t(level);
    const uint32_t top = (1u << layout.bitsPerSample) - 1;
    return uint16_t(level * 255 / top);
}

void PrepareDocument(const PixelLayout& layout, UINT width, UINT height, Document& doc) {
    const size_t samples = size_t(width) * size_t(height);
    doc.mode = layout.mode;
    doc.width = int32_t(width);
    doc.height = int32_t(height);
    doc.bitsPerSample = layout.bitsPerSample == 16 ? 16 : 8;
    const bool gray =
        layout.mode == host_api::kModeGrayscale || layout.mode == host_api::kModeGray16;
    int channels = gray || layout.mode == host_api::kModeIndexed ? 1 : 3;
    if (layout.mode == host_api::kModeCMYK) channels = 4;
    doc.composite.assign(size_t(channels), std::vector<uint16_t>(samples));
    doc.transparency.assign(layout.alpha == kNoAlpha ? 0 : samples, 0);
    doc.pixelAspect = host_api::kPixelAspectOne;
}

bool CopyPixels(IWICBitmapSource* source, const PixelLayout& layout, Document& doc,
                HRESULT& failure) {
    const size_t width = size_t(doc.width);
    const size_t stride =
        (width * size_t(layout.bitsPerSample) * size_t(layout.samplesPerPixel) + 7) / 8;
    const size_t bandRows = RowsPerBand(stride, size_t(doc.height));
    std::vector<uint8_t> band(stride * bandRows);
    for (size_t top = 0; top < size_t(doc.height); top += bandRows) {
        const size_t rows = std::min(bandRows, size_t(doc.height) - top);
        const WICRect rect{0, INT(top), INT(width), INT(rows)};
        failure = source->CopyPixels(&rect, UINT(stride), UINT(stride * rows), band.data());
        if (FAILED(failure)) return false;
        for (size_t r = 0; r < rows; ++r) {
            const uint8_t* row = band.data() + r * stride;
            const size_t base = (top + r) * width;
            for (size_t c = 0; c < doc.composite.size(); ++c)
                for (size_t x = 0; x < width; ++x)
                    doc.composite[c][base + x] = CompositeSample(row, layout, x, layout.colour[c]);
            if (layout.alpha != kNoAlpha)
                for (size_t x = 0; x < width; ++x)
                    doc.transparency[base + x] = uint16_t(SampleAt(row, layout, x, layout.alpha));
        }
    }
    return true;
}

// A colour table's opacities become the transparency when any entry is not opaque.
void ApplyPaletteOpacity(const uint8_t (&opacity)[256], Document& doc) {
    if (std::all_of(std::begin(opacity), std::end(opacity), [](uint8_t a) { return a == 255; }))
        return;
    const std::vector<uint16_t>& indices = doc.composite[0];
    doc.transparency.resize(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) doc.transparency[i] = opacity[indices[i] & 0xFF];
}

// The first page of a file of several; the note says which page that is.
std::string PageNote(IWICBitmapDecoder* decoder) {
    UINT pages = 0;
    if (FAILED(decoder->GetFrameCount(&pages)) || pages <= 1) return {};
    return "page 1 of " + std::to_string(pages) + " was opened; the host opens the first page";
}

bool LoadFrame(IWICImagingFactory* factory, IWICBitmapDecoder* decoder, const std::wstring& path,
               const FileStart& start, Document& doc, std::string& error) {
    const char* kind = KindOf(start);
    common::ComPtr<IWICBitmapFrameDecode> frame;
    HRESULT code = decoder->GetFrame(0, frame.Out());
    if (FAILED(code)) return Fail(error, DecoderError(path, kind, code));
    UINT width = 0, height = 0;
    WICPixelFormatGUID format{};
    if (FAILED(code = frame->GetSize(&width, &height)) ||
        FAILED(code = frame->GetPixelFormat(&format)))
        return Fail(error, DecoderError(path, kind, code));
    if (width == 0 || height == 0)
        return Fail(error, "cannot read " + Quoted(path) + ": the image has no pixels");
    const std::string sizeProblem = DocumentSizeProblem(width, height);
    if (!sizeProblem.empty()) return Fail(error, SizeError(path, sizeProblem));

    // A decoder that cannot name the pixels' format has read a header no such file has.
    if (IsEqualGUID(format, GUID_WICPixelFormatUndefined))
        return Fail(error, DecoderError(path, kind, WINCODEC_ERR_BADHEADER));

    IWICBitmapSource* pixels = frame.get();
    common::ComPtr<IWICFormatConverter> converter;
    const PixelLayout* layout = LayoutFor(format);
    if (!layout) {
        const GUID& target = ConversionTarget(format);
        layout = LayoutFor(target);
        if (FAILED(code = factory->CreateFormatConverter(converter.Out())) ||
            FAILED(code = converter->Initialize(frame.get(), target, WICBitmapDitherTypeNone,
                                                nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
            error = "cannot read " + Quoted(path) +
                    ": its pixel format cannot be converted to one the host keeps (" +
                    common::DescribeSystemError(uint32_t(code)) + ")";
            return false;
        }
        pixels = converter.get();
    }

    if (layout->alpha != kNoAlpha && PngColourType(start) == kPngGrayWithAlpha) {
        if (const PixelLayout* gray = GrayAlphaLayoutFor(*layout->format)) layout = gray;
    }

    PrepareDocument(*layout, width, height, doc);
    uint8_t opacity[256];
    const bool indexed = layout->mode == host_api::kModeIndexed;
    if (indexed && !ReadPalette(factory, decoder, frame.get(), doc, opacity))
        return Fail(error, "cannot read " + Quoted(path) + ": its colour table is missing");
    if (!CopyPixels(pixels, *layout, doc, code)) return Fail(error, DecoderError(path, kind, code));
    if (indexed) ApplyPaletteOpacity(opacity, doc);
    doc.note = PageNote(decoder);
    return true;
}

}  // namespace

bool LoadDocumentFile(const std::wstring& path, Document& doc, std::string& error) {
    error.clear();
    if (path.empty()) return Fail(error, "no document file was named");
    if (!CheckFileExists(path, error)) return false;
    const FileStart start = ReadFileStart(path);
    int64_t width = 0, height = 0;
    if (DeclaredSize(path, start, width, height)) {
        const std::string sizeProblem = DocumentSizeProblem(width, height);
        if (!sizeProblem.empty()) return Fail(error, SizeError(path, sizeProblem));
    }
    try {
        WicSession wic;
        if (!wic.factory()) return Fail(error, "cannot read " + Quoted(path) + ": " + wic.error());
        common::ComPtr<IWICBitmapDecoder> decoder;
        const HRESULT code = wic.factory()->CreateDecoderFromFilename(
            path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, decoder.Out());
        if (FAILED(code)) return Fail(error, DecoderError(path, KindOf(start), code));
        Document loaded;
        if (!LoadFrame(wic.factory(), decoder.get(), path, start, loaded, error)) return false;
        doc = std::move(loaded);
        return true;
    } catch (const std::bad_alloc&) {
        error = "cannot open " + Quoted(path) + ": there is not enough memory for it";
        return false;
    }
}

}  // namespace stand_in
