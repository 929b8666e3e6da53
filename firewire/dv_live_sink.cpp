/*
 * Encodes each shown frame into a DV buffer of its own and passes it to the stream server with its
 * frame rate. The server starts and stops with the device, while the encoder's workers start with
 * the first frame.
 */
#include "firewire/dv_live_sink.h"

#include <memory>
#include <utility>
#include <vector>

#include "firewire/device_status.h"

namespace fwsim {

DvLiveSink::DvLiveSink(std::string address, int port)
    : where_(address + ":" + std::to_string(port)), server_(std::move(address), port) {}

void DvLiveSink::DeviceRunning(bool running) {
    if (running) {
        server_.Start();
    } else {
        server_.Stop();
        encoder_.Stop();
    }
}

int32_t DvLiveSink::Consume(const ShownFrame& frame, std::string& note) {
    // A new buffer for each frame: the server may still be sending the last one.
    auto dif = std::make_shared<std::vector<uint8_t>>();
    dv25::EncodeReport report;
    if (!encoder_.Encode(frame, *dif, report)) {
        note = "the frame could not be encoded for the live stream";
        return kUnexpected;
    }
    server_.Show(std::move(dif), dv25::FramesPerSecond(SystemOf(frame.standard)));
    // A server that is not serving changes only the note; the frame still counts as consumed.
    note = server_.serving() ? "live stream on " + where_ : "no live stream on " + where_;
    return kOk;
}

}  // namespace fwsim
