// The live DV stream output: each shown frame encoded once as DV25 and handed to the stream
// server, which repeats it to every connected player until the next one. The server listens
// from the moment the device runs until it stops.
#pragma once

#include <string>

#include "firewire/dv_frame_encoder.h"
#include "firewire/dv_stream_server.h"
#include "firewire/frame_sink.h"

namespace fwsim {

class DvLiveSink : public FrameSink {
public:
    DvLiveSink(std::string address, int port);

    int32_t Consume(const ShownFrame& frame, std::string& note) override;
    void DeviceRunning(bool running) override;

private:
    std::string where_;  // address:port, for the log
    DvFrameEncoder encoder_;
    DvStreamServer server_;  // after the encoder: stopped before the workers end
};

}  // namespace fwsim
