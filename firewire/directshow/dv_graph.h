// The DirectShow output graph: our push source's DV pin connected straight to the DV device's
// input pin with interleaved DV of the device's standard, and, when the settings ask, the
// source's picture pin to a renderer whose window shows the same frames. The graph is driven
// through IMediaControl, each change confirmed with GetState, and watched through its events.
#pragma once

#include <dshow.h>

#include <memory>
#include <string>

#include "common/com_ptr.h"
#include "firewire/directshow/push_source.h"
#include "firewire/settings/device_settings.h"

namespace fwsim {

class DvGraph {
public:
    // S_OK with the graph built and stopped; kDeviceNotConnected when there is no DV device;
    // kGraphCannotConnect when the device refused the connection; another failure of COM or
    // DirectShow as it came. What happened goes to the log.
    static HRESULT Build(const DeviceSettings& settings, std::unique_ptr<DvGraph>& graph);
    // Stops the graph and lets go of every filter.
    ~DvGraph();
    DvGraph(const DvGraph&) = delete;
    DvGraph& operator=(const DvGraph&) = delete;

    VideoStandard standard() const { return standard_; }
    bool hasPicture() const { return source_->picturePin() != nullptr; }

    // 0 stopped, 1 paused, 2 running; S_OK once GetState confirms it. `note` says how it went
    // (such as the intermediate state on the way to paused).
    HRESULT ChangeState(int32_t state, std::string& note);

    // The frame the device shows from its next sample on.
    void Show(SourceFrame frame) { source_->Show(std::move(frame)); }

    // S_OK while the device takes what it is sent; otherwise why not: it went away (an event
    // of the graph's) or refused a sample.
    HRESULT Health(std::string& note);

private:
    DvGraph() = default;
    HRESULT Assemble(const DeviceSettings& settings);
    HRESULT AddRenderer(const DeviceSettings& settings);

    VideoStandard standard_ = VideoStandard::kNtsc;
    common::ComPtr<IGraphBuilder> builder_;
    common::ComPtr<IMediaControl> control_;
    common::ComPtr<IMediaEvent> events_;
    common::ComPtr<PushSource> source_;
    common::ComPtr<IBaseFilter> device_;
    common::ComPtr<IBaseFilter> renderer_;
    HRESULT lost_ = S_OK;  // what an event of the graph said about the device, once said
};

}  // namespace fwsim
