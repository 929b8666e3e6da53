#include "firewire/outputs/dv_live_sink.h"

#include <utility>

#include "firewire/library/device_status.h"
#include "firewire/outputs/dv_frame_encoder.h"

namespace fwsim {

DvLiveSink::DvLiveSink(std::string address, int port)
    : where_(address + ":" + std::to_string(port)), server_(std::move(address), port) {}

void DvLiveSink::DeviceRunning(bool running) {
    if (running) {
        server_.Start();
    } else {
        server_.Stop();
    }
}

int32_t DvLiveSink::Consume(const ShownFrame& frame, std::string& note) {
    DvFrame dif = frame.dv->Frame();
    if (!dif) {
        note = "the frame could not be encoded for the live stream";
        return kUnexpected;
    }
    server_.Show(std::move(dif), dv25::FramesPerSecond(SystemOf(frame.standard)));
    note = server_.serving() ? "live stream on " + where_ : "no live stream on " + where_;
    return kOk;
}

}  // namespace fwsim
