#include "firewire/device/directshow_device.h"

#include <string>

#include "firewire/device/device_calls.h"
#include "firewire/library/device_log.h"
#include "firewire/library/device_status.h"
#include "interface/device_library.h"

namespace fwsim {

DirectShowDevice::DirectShowDevice(const DeviceSettings& settings) : settings_(settings) {
    auto sink = std::make_unique<GraphSink>();
    graphSink_ = sink.get();
    outputs_ = std::make_unique<FrameOutputs>(settings_, std::move(sink));
    WriteLogLine(std::string("settings: DirectShow device ") +
                 (settings_.directShowDevice.empty() ? "(the first that takes DV)"
                                                     : "\"" + settings_.directShowDevice + "\"") +
                 ", renderer " +
                 (settings_.renderer == PictureRenderer::kNone            ? "none"
                  : settings_.renderer == PictureRenderer::kVideoRenderer ? "Video Renderer"
                                                                          : "VMR-9") +
                 ", monitor " + (settings_.monitor ? "on" : "off"));
}

// The graph pins the library, so a device that still has one goes because the process ends:
// COM and the graph's threads may be gone by then, and the graph goes with the process.
DirectShowDevice::~DirectShowDevice() {
    graphSink_->Attach(nullptr);
    if (!graph_) return;
    LeaveToTheProcessEnd(graph_);
    LeaveToTheProcessEnd(apartment_);
    LeaveToTheProcessEnd(graphPin_);
}

void DirectShowDevice::ReportStandard(uint8_t* isNtsc) const {
    *isNtsc = graph_->standard() == VideoStandard::kNtsc;
}

void DirectShowDevice::DropLostGraph() {
    std::string note;
    if (!graph_ || graph_->Health(note) == kOk) return;
    WriteLogLine("graph: torn down: " + note);
    TearDown();
    outputs_->DeviceRunning(false);
}

uint32_t DirectShowDevice::IsGraphActive(uint8_t* isNtsc) {
    std::string call = "FWG_IsGraphActive(" + ByteArgument(isNtsc) + ")";
    uint32_t answer = 0;
    DropLostGraph();
    if (graph_ && isNtsc != nullptr) {
        ReportStandard(isNtsc);
        answer = 1;
    }
    LogGraphActive(call, answer, isNtsc);
    return answer;
}

int32_t DirectShowDevice::Build() {
    auto apartment = std::make_unique<ComApartment>();
    if (!apartment->usable()) return apartment->status();
    std::unique_ptr<DvGraph> graph;
    const int32_t status = DvGraph::Build(settings_, graph);
    if (status != kOk) return status;
    graphPin_ = std::make_unique<ModulePin>();
    apartment_ = std::move(apartment);
    graph_ = std::move(graph);
    graphSink_->Attach(graph_.get());
    state_ = kStateStopped;
    return kOk;
}

int32_t DirectShowDevice::Initialize(uint8_t* isNtsc) {
    std::string call = "FWG_Initialize(" + ByteArgument(isNtsc) + ")";
    int32_t status = kOk;
    std::string note;
    if (isNtsc == nullptr) {
        status = kPointer;
    } else {
        DropLostGraph();
        if (!graph_) status = Build();
        if (status == kOk) {
            ReportStandard(isNtsc);
            note = std::string("isNtsc=") + std::to_string(*isNtsc) + " " +
                   StandardName(graph_->standard()) + " device";
        }
    }
    LogCall(call, status, note);
    return status;
}

int32_t DirectShowDevice::ChangeState(int32_t state) {
    std::string call = "FWG_ChangeState(" + std::to_string(state) + ")";
    int32_t status = kOk;
    std::string note;
    if (!graph_) {
        status = kGraphNotBuilt;
    } else if (!IsKnownState(state)) {
        status = kInvalidArgument;
    } else {
        status = graph_->ChangeState(state, note);
        if (status == kOk) {
            state_ = state;
            if (state != device_api::kStatePaused)
                outputs_->DeviceRunning(state == device_api::kStateRunning);
        }
    }
    LogCall(call, status, note);
    return status;
}

int32_t DirectShowDevice::ShowImage(const uint8_t* frame) {
    std::string call = "FWG_ShowImage(frame)";
    int32_t status = kOk;
    std::string notes;
    if (frame == nullptr) {
        status = kPointer;
    } else if (!graph_) {
        status = kGraphNotBuilt;
    } else if (state_ != device_api::kStateRunning) {
        status = kGraphNotRunning;
    } else if ((status = graph_->Health(notes)) == kOk) {
        status = outputs_->Show(frame, graph_->standard(), settings_.aspect, notes);
    }
    LogCall(call, status, notes);
    return status;
}

void DirectShowDevice::TearDown() {
    graphSink_->Attach(nullptr);
    graph_.reset();
    apartment_.reset();
    graphPin_.reset();
    state_ = kStateStopped;
}

int32_t DirectShowDevice::Terminate() {
    const bool built = static_cast<bool>(graph_);
    TearDown();
    outputs_->DeviceRunning(false);
    LogCall("FWG_Terminate()", kOk, built ? "graph stopped and released" : "no graph");
    return kOk;
}

}  // namespace fwsim
