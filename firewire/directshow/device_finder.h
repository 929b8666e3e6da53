// Finds the DV device through the system device enumerator, as Windows lists a 1394 DV camera
// or converter ("Microsoft DV Camera and VCR"): among the video input devices and the kernel
// streaming renderers, the first filter with an input pin that takes interleaved DV, or the
// one of that name when the settings name one. Its standard is read from the pin's own format.
#pragma once

#include <dshow.h>

#include <string>

#include "common/com_ptr.h"
#include "firewire/settings/device_settings.h"

namespace fwsim {

struct FoundDevice {
    common::ComPtr<IBaseFilter> filter;
    common::ComPtr<IPin> input;  // the pin that takes interleaved DV
    std::wstring name;           // its friendly name, which the graph gives it too
    VideoStandard standard = VideoStandard::kNtsc;
};

// S_OK with the device; kDeviceNotConnected when no listed filter (or none of that name)
// takes DV; another status when the enumerator itself failed. Each filter looked at and why
// it was passed over goes to the log.
HRESULT FindDvDevice(const std::string& wantedName, FoundDevice& found);

}  // namespace fwsim
