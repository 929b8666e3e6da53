// The DV device on the IEEE 1394 bus, driven through a DirectShow graph (kind = directshow):
// FWG_Initialize finds it and builds the graph, FWG_ChangeState is the graph's Stop, Pause
// and Run, and each frame shown is encoded once and sent to the device at its frame rate,
// while the monitor, the files and the live stream take the same frame beside it.
#pragma once

#include <cstdint>
#include <memory>

#include "firewire/device/device.h"
#include "firewire/directshow/com_apartment.h"
#include "firewire/directshow/dv_graph.h"
#include "firewire/directshow/graph_sink.h"
#include "firewire/library/module_pin.h"
#include "firewire/outputs/frame_outputs.h"
#include "firewire/settings/device_settings.h"

namespace fwsim {

class DirectShowDevice : public Device {
public:
    explicit DirectShowDevice(const DeviceSettings& settings);
    ~DirectShowDevice() override;

    uint32_t IsGraphActive(uint8_t* isNtsc) override;
    int32_t Initialize(uint8_t* isNtsc) override;
    int32_t ChangeState(int32_t state) override;
    int32_t ShowImage(const uint8_t* frame) override;
    int32_t Terminate() override;

private:
    void ReportStandard(uint8_t* isNtsc) const;
    int32_t Build();
    void TearDown();
    // A graph whose device went away is torn down, so that the next FWG_Initialize (which a
    // caller makes once FWG_IsGraphActive says no) finds the device again.
    void DropLostGraph();

    const DeviceSettings settings_;
    GraphSink* graphSink_ = nullptr;  // owned by outputs_, first of its outputs
    std::unique_ptr<FrameOutputs> outputs_;
    // COM is entered for the graph's lifetime, on the host's thread, before the graph exists.
    std::unique_ptr<ComApartment> apartment_;
    std::unique_ptr<DvGraph> graph_;
    // The graph holds our filter, whose code must stay loaded for as long as the graph is.
    std::unique_ptr<ModulePin> graphPin_;
    int32_t state_ = 0;
};

}  // namespace fwsim
