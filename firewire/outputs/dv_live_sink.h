// The live DV stream output: each shown frame's DV25 encoding handed to the stream server,
// which repeats it to every connected player until the next one. The server listens from the
// moment the device runs until it stops.
#pragma once

#include <string>

#include "firewire/outputs/dv_stream_server.h"
#include "firewire/outputs/frame_sink.h"

namespace fwsim {

class DvLiveSink : public FrameSink {
public:
    DvLiveSink(std::string address, int port);

    int32_t Consume(const ShownFrame& frame, std::string& note) override;
    void DeviceRunning(bool running) override;

private:
    std::string where_;  // address:port, for the log
    DvStreamServer server_;
};

}  // namespace fwsim
