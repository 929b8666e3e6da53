// DirectShow media types as the DV output offers and reads them: an owner of an AM_MEDIA_TYPE
// and its format block, the interleaved DV type of each standard, the RGB picture a renderer
// is fed, and a description of any type for the log.
#pragma once

#include <dshow.h>

#include <string>

#include "firewire/settings/device_settings.h"

namespace fwsim {

// An AM_MEDIA_TYPE whose format block (CoTaskMemAlloc'd, as the pin contract hands them
// around) belongs to it. An empty one has GUID_NULL types and no format.
class MediaType {
public:
    MediaType();
    MediaType(const MediaType& other);
    MediaType& operator=(const MediaType& other);
    ~MediaType();

    // False (leaving the type empty) when memory for the format ran out.
    bool Assign(const AM_MEDIA_TYPE& source);
    bool SetFormat(const GUID& formatType, const void* bytes, ULONG size);

    const AM_MEDIA_TYPE& get() const { return type_; }
    AM_MEDIA_TYPE& edit() { return type_; }
    bool empty() const { return type_.majortype == GUID_NULL; }

private:
    void Clear();

    AM_MEDIA_TYPE type_;
};

// Copies a type into a caller's structure, its format into a block of its own.
HRESULT CopyMediaType(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source);
// Frees the format block of a caller's structure (the structure itself stays).
void FreeMediaTypeFormat(AM_MEDIA_TYPE& type);
// A whole copy, as IEnumMediaTypes::Next hands out; null when memory ran out.
AM_MEDIA_TYPE* NewMediaTypeCopy(const AM_MEDIA_TYPE& source);
// Frees what NewMediaTypeCopy or another pin handed out.
void DeleteMediaTypeCopy(AM_MEDIA_TYPE* type);

// Same major type, subtype and format type, and the same format bytes.
bool SameMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

// Interleaved DV (MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo) with one whole DIF
// frame a sample: 120000 bytes for NTSC, 144000 for PAL. `dvInfo` holds the packs.
bool InterleavedDvType(VideoStandard standard, const DVINFO& dvInfo, MediaType& type);
bool IsInterleavedDv(const AM_MEDIA_TYPE& type);

// The frame as a renderer shows it: RGB24, 720 pixels, bottom-up (as a device frame is
// stored), at the standard's frame rate.
bool RgbPictureType(VideoStandard standard, MediaType& type);

// "Interleaved/dvsd, DvInfo, 120000-byte samples" and the like.
std::string DescribeMediaType(const AM_MEDIA_TYPE& type);

}  // namespace fwsim
