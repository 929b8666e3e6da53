/*
 * Writes test images through the Windows Imaging Component, one frame per page, in the container
 * format asked for. The calls follow the order WIC demands: stream, encoder, then each frame set
 * up, filled and committed, and the encoder's commit last. The first step that fails ends the
 * work, and its name and system message become the error text.
 */
#include "tests/win32/support/image_files.h"

#include "common/com_ptr.h"
#include "common/system_message.h"
#include "host/document/wic_session.h"

namespace test_support {

namespace {

bool Check(HRESULT code, const char* step, std::string& error) {
    if (SUCCEEDED(code)) return true;
    error = std::string(step) + " failed: " + common::DescribeSystemError(uint32_t(code));
    return false;
}

bool WritePage(IWICBitmapEncoder* encoder, const ImagePage& page, std::string& error) {
    common::ComPtr<IWICBitmapFrameEncode> frame;
    if (!Check(encoder->CreateNewFrame(frame.Out(), nullptr), "CreateNewFrame", error) ||
        !Check(frame->Initialize(nullptr), "Initialize frame", error) ||
        !Check(frame->SetSize(page.width, page.height), "SetSize", error))
        return false;
    // SetPixelFormat overwrites its argument with the format the encoder will really use. A
    // substitute counts as a failure, because the page's bytes would be read in the wrong layout.
    WICPixelFormatGUID format = *page.format;
    if (!Check(frame->SetPixelFormat(&format), "SetPixelFormat", error)) return false;
    if (!IsEqualGUID(format, *page.format)) {
        error = "the encoder takes the pixel format only as another";
        return false;
    }
    // Rows are packed without padding: 720 pixels of 3 bytes make a stride of 2160, and the page's
    // pixels must be laid out that way.
    const UINT stride = page.width * page.bytesPerPixel;
    std::vector<uint8_t> pixels = page.pixels;  // WritePixels takes a writable buffer
    return Check(frame->WritePixels(page.height, stride, UINT(pixels.size()), pixels.data()),
                 "WritePixels", error) &&
           Check(frame->Commit(), "Commit frame", error);
}

}  // namespace

bool WriteImageFile(const std::wstring& path, const GUID& container,
                    const std::vector<ImagePage>& pages, std::string& error) {
    // Declared first, so the stream and the encoder are released before the session ends.
    stand_in::WicSession wic;
    if (!wic.factory()) {
        error = wic.error();
        return false;
    }
    common::ComPtr<IWICStream> stream;
    common::ComPtr<IWICBitmapEncoder> encoder;
    if (!Check(wic.factory()->CreateStream(stream.Out()), "CreateStream", error) ||
        !Check(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE), "open", error) ||
        !Check(wic.factory()->CreateEncoder(container, nullptr, encoder.Out()), "CreateEncoder",
               error) ||
        !Check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), "Initialize", error))
        return false;
    for (const ImagePage& page : pages)
        if (!WritePage(encoder.get(), page, error)) return false;
    // Completes the file; the frames' own commits do not.
    return Check(encoder->Commit(), "Commit", error);
}

}  // namespace test_support
