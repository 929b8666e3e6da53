#include "firewire/directshow/device_finder.h"

#include <oleauto.h>

#include <optional>
#include <vector>

#include "common/utf8_text.h"
#include "firewire/directshow/dv_format.h"
#include "firewire/directshow/media_type.h"
#include "firewire/library/device_log.h"
#include "firewire/library/device_status.h"

namespace fwsim {

namespace {

// AM_KSCATEGORY_RENDER, where Windows also lists the DV device.
constexpr GUID kKsRenderCategory = {
    0x65e8773e, 0x8f56, 0x11d0, {0xa3, 0xb9, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};

struct Category {
    const GUID* id;
    const char* name;
};

const Category kCategories[] = {
    {&CLSID_VideoInputDeviceCategory, "video input devices"},
    {&kKsRenderCategory, "kernel streaming renderers"},
};

std::wstring FriendlyName(IMoniker& moniker) {
    common::ComPtr<IPropertyBag> bag;
    if (FAILED(moniker.BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.OutVoid())))
        return std::wstring();
    VARIANT value;
    VariantInit(&value);
    std::wstring name;
    if (SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR &&
        value.bstrVal != nullptr)
        name = value.bstrVal;
    VariantClear(&value);
    return name;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
           CSTR_EQUAL;
}

// The standard a type of the pin names: interleaved DV by its VAUX source pack, DV video by
// its picture's lines.
std::optional<VideoStandard> StandardOfType(const AM_MEDIA_TYPE& type) {
    if (IsInterleavedDv(type))
        return StandardOfVideoSource(reinterpret_cast<const DVINFO*>(type.pbFormat)->dwDVVAuxSrc);
    if (type.subtype == MEDIASUBTYPE_dvsd && type.formattype == FORMAT_VideoInfo &&
        type.cbFormat >= sizeof(VIDEOINFOHEADER) && type.pbFormat != nullptr)
        return StandardOfLines(
            reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader.biHeight);
    return std::nullopt;
}

// The standard of the first DV type the pin lists.
std::optional<VideoStandard> ListedStandard(IPin& pin) {
    common::ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin.EnumMediaTypes(types.Out())) || !types) return std::nullopt;
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK) {
        const std::optional<VideoStandard> standard = StandardOfType(*type);
        DeleteMediaTypeCopy(type);
        if (standard) return standard;
    }
    return std::nullopt;
}

// A pin that lists no DV type may still take it: asked for each standard in turn.
std::optional<VideoStandard> AcceptedStandard(IPin& pin) {
    for (VideoStandard standard : {VideoStandard::kNtsc, VideoStandard::kPal}) {
        DVINFO info{};
        info.dwDVVAuxSrc = standard == VideoStandard::kPal ? 1u << 21 : 0;
        MediaType type;
        if (InterleavedDvType(standard, info, type) && pin.QueryAccept(&type.get()) == S_OK)
            return standard;
    }
    return std::nullopt;
}

// The filter's first free input pin that takes interleaved DV, with the standard it names.
bool FindDvInput(IBaseFilter& filter, FoundDevice& found) {
    common::ComPtr<IEnumPins> pins;
    if (FAILED(filter.EnumPins(pins.Out())) || !pins) return false;
    common::ComPtr<IPin> pin;
    while (pins->Next(1, pin.Out(), nullptr) == S_OK) {
        PIN_DIRECTION direction = PINDIR_OUTPUT;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_INPUT) continue;
        std::optional<VideoStandard> standard = ListedStandard(*pin.get());
        if (!standard) standard = AcceptedStandard(*pin.get());
        if (!standard) continue;
        found.input = pin;
        found.standard = *standard;
        return true;
    }
    return false;
}

// S_OK when the moniker's filter is the device; S_FALSE to go on looking.
HRESULT TryMoniker(IMoniker& moniker, const std::wstring& wanted, FoundDevice& found) {
    const std::wstring name = FriendlyName(moniker);
    const std::string shown = common::Utf8(name);
    if (!wanted.empty() && !SameName(name, wanted)) {
        WriteLogLine("graph: passed over \"" + shown + "\": not the device named in the settings");
        return S_FALSE;
    }
    common::ComPtr<IBaseFilter> filter;
    const HRESULT hr = moniker.BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.OutVoid());
    if (FAILED(hr)) {
        WriteLogLine("graph: passed over \"" + shown +
                     "\": it could not be made: " + DescribeStatus(hr));
        return S_FALSE;
    }
    if (!FindDvInput(*filter.get(), found)) {
        WriteLogLine("graph: passed over \"" + shown + "\": no input pin takes interleaved DV");
        return S_FALSE;
    }
    found.filter = filter;
    found.name = name;
    return S_OK;
}

}  // namespace

HRESULT FindDvDevice(const std::string& wantedName, FoundDevice& found) {
    const std::wstring wanted = common::Wide(wantedName).value_or(std::wstring());
    common::ComPtr<ICreateDevEnum> devices;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ICreateDevEnum, devices.OutVoid());
    if (FAILED(hr)) {
        WriteLogLine("graph: the system device enumerator could not be made: " +
                     DescribeStatus(hr));
        return hr;
    }
    for (const Category& category : kCategories) {
        common::ComPtr<IEnumMoniker> monikers;
        hr = devices->CreateClassEnumerator(*category.id, monikers.Out(), 0);
        if (FAILED(hr)) {
            WriteLogLine(std::string("graph: the ") + category.name +
                         " could not be listed: " + DescribeStatus(hr));
            return hr;
        }
        if (hr != S_OK || !monikers) continue;  // S_FALSE: the category is empty
        common::ComPtr<IMoniker> moniker;
        while (monikers->Next(1, moniker.Out(), nullptr) == S_OK) {
            if (TryMoniker(*moniker.get(), wanted, found) != S_OK) continue;
            WriteLogLine("graph: found \"" + common::Utf8(found.name) + "\" among the " +
                         category.name + ", a " +
                         (found.standard == VideoStandard::kPal ? "PAL" : "NTSC") +
                         " device by its format");
            return S_OK;
        }
    }
    WriteLogLine(wanted.empty() ? "graph: no DV device: no listed filter takes interleaved DV"
                                : "graph: no DV device named \"" + wantedName + "\"");
    return kDeviceNotConnected;
}

}  // namespace fwsim
