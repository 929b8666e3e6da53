/*
 * Writes a document's composite planes, or a caller's 8-bit BGR buffer, to an image file through
 * the Windows Imaging Component. Both public functions check their input, then describe it as a
 * PixelSource: an encoding, a size, an optional colour table and a callback that produces one row.
 * Encode takes it from there: it checks the destination, sets up stream, encoder and frame, and
 * pulls the rows in bands before committing. Failures come back as false with a message in the
 * caller's string, and running out of memory is caught in the public functions.
 */
#include "host/document/image_writer.h"

#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "common/com_ptr.h"
#include "common/existing_name.h"
#include "common/file_handle.h"
#include "common/system_message.h"
#include "common/utf8_text.h"
#include "host/document/pixel_bands.h"
#include "host/document/wic_session.h"

namespace stand_in {

namespace {

// Each pixel `samplesPerPixel` samples of `bitsPerSample` bits: red, green and blue (or gray)
// at `colour`, alpha at `alpha`.
struct Encoding {
    const GUID* format;
    // Wording for the error message when an encoder refuses the format.
    const char* description;
    int bitsPerSample;
    int samplesPerPixel;
    // Sample positions within a pixel; with one sample per pixel just the first entry is read.
    int colour[3];
    int alpha;
};

const Encoding kGray8{&GUID_WICPixelFormat8bppGray, "8-bit gray", 8, 1, {0, 0, 0}, kNoAlpha};
const Encoding kGray16{&GUID_WICPixelFormat16bppGray, "16-bit gray", 16, 1, {0, 0, 0}, kNoAlpha};
const Encoding kIndexed{
    &GUID_WICPixelFormat8bppIndexed, "indexed colour", 8, 1, {0, 0, 0}, kNoAlpha};
// WIC's 24bppBGR stores blue first, so red goes to position 2 and blue to position 0.
const Encoding kBgr8{&GUID_WICPixelFormat24bppBGR, "8-bit RGB", 8, 3, {2, 1, 0}, kNoAlpha};
const Encoding kBgra8{&GUID_WICPixelFormat32bppBGRA, "8-bit RGB with alpha", 8, 4, {2, 1, 0}, 3};
const Encoding kRgb16{&GUID_WICPixelFormat48bppRGB, "16-bit RGB", 16, 3, {0, 1, 2}, kNoAlpha};
const Encoding kRgba16{&GUID_WICPixelFormat64bppRGBA, "16-bit RGB with alpha", 16, 4, {0, 1, 2}, 3};

const GUID& Container(ImageFileType type) {
    switch (type) {
        case ImageFileType::kBmp:
            return GUID_ContainerFormatBmp;
        case ImageFileType::kTiff:
            return GUID_ContainerFormatTiff;
        case ImageFileType::kJpeg:
            return GUID_ContainerFormatJpeg;
        case ImageFileType::kPng:
            break;
    }
    // PNG is returned after the switch, so a value outside the enumerators still yields a valid
    // reference.
    return GUID_ContainerFormatPng;
}

const char* ContainerName(ImageFileType type) {
    switch (type) {
        case ImageFileType::kBmp:
            return "BMP";
        case ImageFileType::kTiff:
            return "TIFF";
        case ImageFileType::kJpeg:
            return "JPEG";
        case ImageFileType::kPng:
            break;
    }
    return "PNG";
}

bool IsGray(const Document& doc) {
    return doc.mode == host_api::kModeGrayscale || doc.mode == host_api::kModeGray16;
}

// Picks the file's pixel format from mode, depth and transparency, or null for a mode with no
// encoding here, such as CMYK. Callers must test for null before using the result.
const Encoding* EncodingFor(const Document& doc) {
    const bool alpha = doc.hasTransparency();
    if (doc.mode == host_api::kModeIndexed) return &kIndexed;
    if (IsGray(doc) && !alpha) return doc.bitsPerSample == 16 ? &kGray16 : &kGray8;
    // Gray with transparency is widened to RGB with alpha, as no gray encoding here has an alpha
    // sample. An 8-bit gray document with transparency therefore becomes 8-bit BGRA.
    if (IsGray(doc) || doc.mode == host_api::kModeRGB || doc.mode == host_api::kModeRGB48) {
        if (doc.bitsPerSample == 16) return alpha ? &kRgba16 : &kRgb16;
        return alpha ? &kBgra8 : &kBgr8;
    }
    return nullptr;
}

// FillDocumentRow indexes the planes without bounds checks, so their number and sizes must be
// proved here first. A 4 by 3 RGB document needs three planes of 12 samples each, and 12
// transparency samples if it has transparency.
bool IsWellFormed(const Document& doc) {
    const size_t samples = size_t(doc.width) * size_t(doc.height);
    const size_t channels = IsGray(doc) || doc.mode == host_api::kModeIndexed ? 1 : 3;
    if (doc.width <= 0 || doc.height <= 0 || doc.composite.size() != channels) return false;
    if (doc.bitsPerSample != 8 && doc.bitsPerSample != 16) return false;
    for (const auto& plane : doc.composite)
        if (plane.size() != samples) return false;
    return !doc.hasTransparency() || doc.transparency.size() == samples;
}

void PutSample(uint8_t* row, const Encoding& encoding, size_t x, int position, uint32_t value) {
    // Counts samples, not bytes: alpha (position 3) of pixel 2 in a four-sample layout is sample
    // 11, which is byte 11 at 8 bits and bytes 22 and 23 at 16 bits.
    const size_t index = x * size_t(encoding.samplesPerPixel) + size_t(position);
    if (encoding.bitsPerSample == 16) {
        row[index * 2] = uint8_t(value);  // WIC buffers are little-endian
        row[index * 2 + 1] = uint8_t(value >> 8);
    } else {
        // Planes hold 16-bit values even for 8-bit documents; clamping turns a stray 300 into 255,
        // where a plain cast would wrap it to 44.
        row[index] = uint8_t(std::min<uint32_t>(value, 255));
    }
}

void FillDocumentRow(const Document& doc, const Encoding& encoding, size_t y, uint8_t* row) {
    const size_t width = size_t(doc.width);
    const size_t base = y * width;
    const int colours = encoding.samplesPerPixel == 1 ? 1 : 3;
    for (int c = 0; c < colours; ++c) {
        // A gray document has just plane 0, which is repeated in all three colour samples when the
        // encoding is RGB: gray 120 with alpha 200 is stored as 120, 120, 120, 200.
        const auto& plane = doc.composite[IsGray(doc) ? 0 : size_t(c)];
        for (size_t x = 0; x < width; ++x)
            PutSample(row, encoding, x, encoding.colour[c], plane[base + x]);
    }
    if (encoding.alpha != kNoAlpha)
        for (size_t x = 0; x < width; ++x)
            PutSample(row, encoding, x, encoding.alpha, doc.transparency[base + x]);
}

bool Fail(std::string& error, std::string reason) {
    error = std::move(reason);
    return false;
}

// What one image file is written from: its size, encoding and palette, and the rows on demand.
struct PixelSource {
    const Encoding* encoding;
    UINT width;
    UINT height;
    const Document* palette;  // the colour table of an indexed document, else null
    // Called with `y` counted from the top of the image; it must fill the whole row in the
    // encoding's layout, 16-bit samples low byte first.
    std::function<void(size_t y, uint8_t* row)> fillRow;
};

bool SetPalette(IWICImagingFactory* factory, IWICBitmapFrameEncode* frame, const Document& doc) {
    WICColor colours[256];
    // A WICColor is packed as alpha, red, green, blue from the top byte down; 0xFF in the top byte
    // makes each entry opaque.
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | WICColor(doc.palette[0][i]) << 16 |
                     WICColor(doc.palette[1][i]) << 8 | WICColor(doc.palette[2][i]);
    common::ComPtr<IWICPalette> palette;
    return SUCCEEDED(factory->CreatePalette(palette.Out())) &&
           SUCCEEDED(palette->InitializeCustom(colours, 256)) &&
           SUCCEEDED(frame->SetPalette(palette.get()));
}

// WIC's buffers hold 16-bit samples little-endian, but some encoders (Wine's PNG encoder among
// them) store the bytes as they lie, so the file would read back with every sample's bytes
// swapped. A one-pixel image written to memory and decoded again shows which kind this is.
bool EncoderSwapsSixteenBits(IWICImagingFactory* factory, ImageFileType type) {
    // The two bytes must differ, or a swap could not be seen.
    constexpr uint16_t kProbe = 0x0102;
    common::ComPtr<IStream> memory;
    common::ComPtr<IWICBitmapEncoder> encoder;
    common::ComPtr<IWICBitmapFrameEncode> frame;
    common::ComPtr<IPropertyBag2> options;
    WICPixelFormatGUID format = GUID_WICPixelFormat16bppGray;
    uint8_t pixel[2] = {uint8_t(kProbe), uint8_t(kProbe >> 8)};
    const LARGE_INTEGER start{};
    common::ComPtr<IWICBitmapDecoder> decoder;
    common::ComPtr<IWICBitmapFrameDecode> decoded;
    WICPixelFormatGUID decodedFormat{};
    const WICRect all{0, 0, 1, 1};
    uint8_t back[2] = {};
    // The chain stops at the first failure. The format is compared after both setting and
    // decoding, since a substituted format would make the two bytes mean something else. The
    // stream is rewound before decoding because encoding has moved its position.
    const bool probed =
        SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, memory.Out())) &&
        SUCCEEDED(factory->CreateEncoder(Container(type), nullptr, encoder.Out())) &&
        SUCCEEDED(encoder->Initialize(memory.get(), WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(frame.Out(), options.Out())) &&
        SUCCEEDED(frame->Initialize(options.get())) && SUCCEEDED(frame->SetSize(1, 1)) &&
        SUCCEEDED(frame->SetPixelFormat(&format)) &&
        IsEqualGUID(format, GUID_WICPixelFormat16bppGray) &&
        SUCCEEDED(frame->WritePixels(1, 2, 2, pixel)) && SUCCEEDED(frame->Commit()) &&
        SUCCEEDED(encoder->Commit()) && SUCCEEDED(memory->Seek(start, STREAM_SEEK_SET, nullptr)) &&
        SUCCEEDED(factory->CreateDecoderFromStream(
            memory.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out())) &&
        SUCCEEDED(decoder->GetFrame(0, decoded.Out())) &&
        SUCCEEDED(decoded->GetPixelFormat(&decodedFormat)) &&
        IsEqualGUID(decodedFormat, GUID_WICPixelFormat16bppGray) &&
        SUCCEEDED(decoded->CopyPixels(&all, 2, 2, back));
    // The pixel goes in as 02 01; coming back as 01 02 means the encoder swaps. A probe that
    // failed at any step counts as no swap.
    return probed && back[0] == pixel[1] && back[1] == pixel[0];
}

// `count` is in bytes, two per sample.
void SwapSampleBytes(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i + 1 < count; i += 2) std::swap(bytes[i], bytes[i + 1]);
}

bool WritePixels(IWICBitmapFrameEncode* frame, const PixelSource& source, bool swapSixteenBits,
                 HRESULT& code) {
    // Rows are packed without padding: 100 pixels of 16-bit RGB take 100 * 3 * 2 = 600 bytes.
    const size_t stride = size_t(source.width) * size_t(source.encoding->samplesPerPixel) *
                          size_t(source.encoding->bitsPerSample / 8);
    const size_t bandRows = RowsPerBand(stride, source.height);
    std::vector<uint8_t> band(stride * bandRows);
    for (size_t top = 0; top < source.height; top += bandRows) {
        // The last band may be shorter: 10 rows in bands of 4 go out as 4, 4 and 2.
        const size_t rows = std::min(bandRows, size_t(source.height) - top);
        for (size_t r = 0; r < rows; ++r) source.fillRow(top + r, band.data() + r * stride);
        // Swapping in place is harmless to later bands, because fillRow writes the rows afresh
        // each time.
        if (swapSixteenBits) SwapSampleBytes(band.data(), stride * rows);
        code = frame->WritePixels(UINT(rows), UINT(stride), UINT(stride * rows), band.data());
        if (FAILED(code)) return false;
    }
    return true;
}

// The file is written over only when it is a plain file of one name; a new one is created as
// a new file first, so that a link that leads nowhere cannot have the file made where it leads.
bool MayWrite(const std::wstring& path, std::string& problem) {
    const common::ExistingName existing = common::ExamineName(path);
    if (existing.state == common::NameState::kPlainFile) return true;
    if (existing.state == common::NameState::kAbsent) {
        // Share mode 0 keeps others from opening the file while this handle is open, so the handle
        // is confined to this block; Encode opens the name again through its stream. CREATE_NEW
        // fails if the name has come into being since it was examined.
        const common::FileHandle made(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (made.valid()) return true;
        problem = "it cannot be created as a new file (" +
                  common::DescribeSystemError(GetLastError()) + "), so nothing is written there";
        return false;
    }
    problem = "it " + common::DescribeNameState(existing) + ", so it is left as it is";
    return false;
}

bool Encode(const PixelSource& source, const std::wstring& path, ImageFileType type,
            std::string& error) {
    const std::string where = "cannot write \"" + common::Utf8(path) + "\": ";
    std::string problem;
    // Must come before the stream is opened, since that is what opens the existing file for
    // writing.
    if (!MayWrite(path, problem)) return Fail(error, where + problem);
    // Declared ahead of the COM pointers below, so it is destroyed after they have released their
    // objects.
    WicSession wic;
    IWICImagingFactory* factory = wic.factory();
    if (!factory) return Fail(error, where + wic.error());
    common::ComPtr<IWICStream> stream;
    common::ComPtr<IWICBitmapEncoder> encoder;
    common::ComPtr<IWICBitmapFrameEncode> frame;
    common::ComPtr<IPropertyBag2> options;
    HRESULT code = factory->CreateStream(stream.Out());
    if (SUCCEEDED(code)) code = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    if (FAILED(code)) return Fail(error, where + common::DescribeSystemError(uint32_t(code)));
    if (FAILED(code = factory->CreateEncoder(Container(type), nullptr, encoder.Out())) ||
        FAILED(code = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) ||
        FAILED(code = encoder->CreateNewFrame(frame.Out(), options.Out())) ||
        FAILED(code = frame->Initialize(options.get())) ||
        FAILED(code = frame->SetSize(source.width, source.height)))
        return Fail(error, where + common::DescribeSystemError(uint32_t(code)));
    // SetPixelFormat may replace its argument with the nearest format the encoder supports and
    // still succeed. Working on a copy and comparing afterwards turns that into an error, as when
    // pixels with alpha are meant for a JPEG; otherwise the rows would be written in a layout the
    // encoder does not expect.
    WICPixelFormatGUID format = *source.encoding->format;
    if (FAILED(code = frame->SetPixelFormat(&format)) ||
        !IsEqualGUID(format, *source.encoding->format))
        return Fail(error, where + "the " + ContainerName(type) + " encoder cannot store " +
                               source.encoding->description + " pixels");
    if (source.palette && !SetPalette(factory, frame.get(), *source.palette))
        return Fail(error, where + "the colour table could not be stored");
    // Probed just for 16-bit encodings, as 8-bit samples have no byte order.
    const bool swapSixteenBits =
        source.encoding->bitsPerSample == 16 && EncoderSwapsSixteenBits(factory, type);
    // The frame has to be committed before the encoder, which then completes the file.
    if (!WritePixels(frame.get(), source, swapSixteenBits, code) ||
        FAILED(code = frame->Commit()) || FAILED(code = encoder->Commit()))
        return Fail(error, where + common::DescribeSystemError(uint32_t(code)));
    return true;
}

}  // namespace

bool SaveDocumentFile(const Document& doc, const std::wstring& path, ImageFileType type,
                      std::string& error) {
    error.clear();
    const Encoding* encoding = EncodingFor(doc);
    // The encoding is tested first, so IsWellFormed sees just the gray, indexed and RGB modes its
    // channel count covers.
    if (!encoding || !IsWellFormed(doc))
        return Fail(error, "cannot write \"" + common::Utf8(path) +
                               "\": the document's image mode " + std::to_string(doc.mode) +
                               " or its channels cannot be stored");
    try {
        const PixelSource source{
            encoding, UINT(doc.width), UINT(doc.height),
            doc.mode == host_api::kModeIndexed ? &doc : nullptr,
            [&](size_t y, uint8_t* row) { FillDocumentRow(doc, *encoding, y, row); }};
        return Encode(source, path, type, error);
    } catch (const std::bad_alloc&) {
        return Fail(error, "cannot write \"" + common::Utf8(path) + "\": not enough memory");
    }
}

bool SaveBgrImagePng(const BgrImage& image, const std::wstring& path, std::string& error) {
    error.clear();
    // `lineBytes` may exceed the pixel bytes, as with padded bitmap lines, but must not fall short
    // of them.
    if (!image.pixels || image.width <= 0 || image.height <= 0 || image.lineBytes < image.width * 3)
        return Fail(error,
                    "cannot write \"" + common::Utf8(path) + "\": the image has no usable pixels");
    try {
        const PixelSource source{
            &kBgr8, UINT(image.width), UINT(image.height), nullptr, [&](size_t y, uint8_t* row) {
                const size_t line = image.bottomUp ? size_t(image.height) - 1 - y : y;
                std::memcpy(row, image.pixels + line * size_t(image.lineBytes),
                            size_t(image.width) * 3);
            }};
        return Encode(source, path, ImageFileType::kPng, error);
    } catch (const std::bad_alloc&) {
        return Fail(error, "cannot write \"" + common::Utf8(path) + "\": not enough memory");
    }
}

}  // namespace stand_in
