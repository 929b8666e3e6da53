// The output graph as one more output of each shown frame: it takes the frame's one DV25
// encoding, which the files and the live stream share, and the picture for the renderer.
#pragma once

#include "firewire/directshow/dv_graph.h"
#include "firewire/outputs/frame_sink.h"

namespace fwsim {

class GraphSink : public FrameSink {
public:
    // The graph the frames go to, or null when it is torn down; the caller keeps it alive.
    void Attach(DvGraph* graph) { graph_ = graph; }

    int32_t Consume(const ShownFrame& frame, std::string& note) override;

private:
    DvGraph* graph_ = nullptr;
};

}  // namespace fwsim
