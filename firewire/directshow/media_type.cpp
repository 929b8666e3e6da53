/*
 * Manages the memory of AM_MEDIA_TYPE structures and builds, compares and describes the types the
 * DV output uses. The free functions do the copying and freeing by COM's task allocator, and the
 * MediaType class wraps them so that a format block has one owner. The two type builders fill the
 * fixed fields through edit() and then attach the format with SetFormat. A structure must be
 * zeroed or validly filled before its format is freed, since the freeing code trusts its pointers.
 */
#include "firewire/directshow/media_type.h"

#include <cstring>

#include "firewire/directshow/sample_times.h"
#include "firewire/outputs/frame_sink.h"
#include "interface/device_library.h"

namespace fwsim {

namespace {

void ZeroType(AM_MEDIA_TYPE& type) { std::memset(&type, 0, sizeof(type)); }

struct GuidName {
    const GUID* guid;
    const char* name;
};

const GuidName kGuidNames[] = {
    {&MEDIATYPE_Interleaved, "Interleaved"},
    {&MEDIATYPE_Video, "Video"},
    {&MEDIATYPE_Stream, "Stream"},
    {&MEDIASUBTYPE_dvsd, "dvsd"},
    {&MEDIASUBTYPE_RGB24, "RGB24"},
    {&MEDIASUBTYPE_RGB32, "RGB32"},
    {&FORMAT_DvInfo, "DvInfo"},
    {&FORMAT_VideoInfo, "VideoInfo"},
    {&GUID_NULL, "none"},
};

std::string NameOf(const GUID& guid) {
    for (const GuidName& entry : kGuidNames) {
        if (*entry.guid == guid) return entry.name;
    }
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
    wchar_t text[40];
    if (StringFromGUID2(guid, text, 40) == 0) return "?";
    std::string narrow;
    // The text holds only hex digits, hyphens and braces, so narrowing loses nothing.
    for (const wchar_t* c = text; *c != 0; ++c) narrow += static_cast<char>(*c);
    return narrow;
}

}  // namespace

MediaType::MediaType() { ZeroType(type_); }

// Delegating to the default constructor zeroes the structure first; otherwise Assign would try to
// free uninitialised pointers.
MediaType::MediaType(const MediaType& other) : MediaType() { Assign(other.type_); }

MediaType& MediaType::operator=(const MediaType& other) {
    // Assign clears the target before copying, so assigning a type to itself would wipe it.
    if (this != &other) Assign(other.type_);
    return *this;
}

MediaType::~MediaType() { Clear(); }

void MediaType::Clear() {
    FreeMediaTypeFormat(type_);
    ZeroType(type_);
}

bool MediaType::Assign(const AM_MEDIA_TYPE& source) {
    Clear();
    if (CopyMediaType(type_, source) == S_OK) return true;
    // A failed copy has already taken over the source's GUIDs; zeroing them makes empty() true
    // again.
    ZeroType(type_);
    return false;
}

bool MediaType::SetFormat(const GUID& formatType, const void* bytes, ULONG size) {
    // The old block goes before the new one is copied, so `bytes` must not point into this type's
    // own format.
    FreeMediaTypeFormat(type_);
    type_.formattype = formatType;
    if (size == 0) return true;
    type_.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (type_.pbFormat == nullptr) {
        // Without a block the format type is withdrawn too, so the type does not claim a format it
        // lacks.
        type_.formattype = GUID_NULL;
        return false;
    }
    std::memcpy(type_.pbFormat, bytes, size);
    type_.cbFormat = size;
    return true;
}

// Overwrites `target` without freeing it, so the caller must pass a structure that owns nothing.
HRESULT CopyMediaType(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source) {
    target = source;
    target.pUnk = nullptr;  // no type this output uses carries an object
    // The plain assignment above copied the source's pointer. Clearing it at once keeps two
    // structures from owning one block, and leaves a target that can still be freed if allocation
    // fails.
    target.pbFormat = nullptr;
    target.cbFormat = 0;
    if (source.cbFormat == 0 || source.pbFormat == nullptr) return S_OK;
    target.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
    if (target.pbFormat == nullptr) return E_OUTOFMEMORY;
    std::memcpy(target.pbFormat, source.pbFormat, source.cbFormat);
    target.cbFormat = source.cbFormat;
    return S_OK;
}

void FreeMediaTypeFormat(AM_MEDIA_TYPE& type) {
    if (type.pbFormat != nullptr) CoTaskMemFree(type.pbFormat);
    // Cleared pointers make a second call harmless, which MediaType relies on when it clears a
    // type that is already empty.
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk != nullptr) type.pUnk->Release();
    type.pUnk = nullptr;
}

AM_MEDIA_TYPE* NewMediaTypeCopy(const AM_MEDIA_TYPE& source) {
    // The structure itself also comes from the task allocator, because whoever receives it from an
    // enumerator frees it with CoTaskMemFree.
    auto* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (copy == nullptr) return nullptr;
    if (CopyMediaType(*copy, source) != S_OK) {
        CoTaskMemFree(copy);
        return nullptr;
    }
    return copy;
}

void DeleteMediaTypeCopy(AM_MEDIA_TYPE* type) {
    if (type == nullptr) return;
    // The block goes first, as its address is stored in the structure freed next.
    FreeMediaTypeFormat(*type);
    CoTaskMemFree(type);
}

bool SameMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    if (a.majortype != b.majortype || a.subtype != b.subtype || a.formattype != b.formattype)
        return false;
    if (a.cbFormat != b.cbFormat) return false;
    // The sizes are equal here; when both are zero the pointers may be null, so memcmp is not
    // called.
    return a.cbFormat == 0 || std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}

bool InterleavedDvType(VideoStandard standard, const DVINFO& dvInfo, MediaType& type) {
    AM_MEDIA_TYPE& t = type.edit();
    t.majortype = MEDIATYPE_Interleaved;
    t.subtype = MEDIASUBTYPE_dvsd;
    t.bFixedSizeSamples = TRUE;
    t.bTemporalCompression = FALSE;
    t.lSampleSize = static_cast<ULONG>(DvFrameBytes(standard));
    return type.SetFormat(FORMAT_DvInfo, &dvInfo, sizeof(dvInfo));
}

bool IsInterleavedDv(const AM_MEDIA_TYPE& type) {
    // The size and null tests mean that a caller who gets true can read the block as a DVINFO.
    return type.majortype == MEDIATYPE_Interleaved && type.subtype == MEDIASUBTYPE_dvsd &&
           type.formattype == FORMAT_DvInfo && type.cbFormat >= sizeof(DVINFO) &&
           type.pbFormat != nullptr;
}

bool RgbPictureType(VideoStandard standard, MediaType& type) {
    const int lines = LinesOf(standard);
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = FramePeriod(standard);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = device_api::kFrameWidth;
    info.bmiHeader.biHeight = lines;  // positive: bottom-up, as the device frame is stored
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Three bytes a pixel give 2160 for a 720-pixel row, already a multiple of four, so rows need
    // no padding: 1036800 bytes for 480 lines and 1244160 for 576.
    info.bmiHeader.biSizeImage = static_cast<DWORD>(lines) * device_api::kFrameLineBytes;
    AM_MEDIA_TYPE& t = type.edit();
    t.majortype = MEDIATYPE_Video;
    t.subtype = MEDIASUBTYPE_RGB24;
    t.bFixedSizeSamples = TRUE;
    t.bTemporalCompression = FALSE;
    t.lSampleSize = info.bmiHeader.biSizeImage;
    return type.SetFormat(FORMAT_VideoInfo, &info, sizeof(info));
}

std::string DescribeMediaType(const AM_MEDIA_TYPE& type) {
    std::string text =
        NameOf(type.majortype) + "/" + NameOf(type.subtype) + ", " + NameOf(type.formattype);
    // The size is checked before the block is read as a VIDEOINFOHEADER, since other filters'
    // types come through here too. The NTSC picture reads "Video/RGB24, VideoInfo 720x480,
    // 1036800-byte samples".
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        text += " " + std::to_string(info->bmiHeader.biWidth) + "x" +
                std::to_string(info->bmiHeader.biHeight);
    }
    if (type.lSampleSize != 0) text += ", " + std::to_string(type.lSampleSize) + "-byte samples";
    return text;
}

}  // namespace fwsim
