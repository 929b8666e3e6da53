/*
 * Hands each shown frame to the attached graph as its DV encoding plus, when a renderer is
 * connected, a copy of the RGB picture.
 */
#include "firewire/directshow/graph_sink.h"

#include <memory>
#include <vector>

#include "firewire/library/device_status.h"
#include "firewire/outputs/dv_frame_encoder.h"
#include "interface/device_library.h"

namespace fwsim {

int32_t GraphSink::Consume(const ShownFrame& frame, std::string& note) {
    if (graph_ == nullptr) return kGraphNotBuilt;
    DvFrame dif = frame.dv->Frame();
    if (!dif) {
        note = "the frame could not be encoded for the device";
        return kUnexpected;
    }
    std::shared_ptr<const std::vector<uint8_t>> picture;
    if (graph_->hasPicture()) {
        // The rows are copied into a shared buffer, so the source can go on using them after this
        // call; 480 rows of 720 RGB24 pixels make 1036800 bytes.
        picture = std::make_shared<const std::vector<uint8_t>>(
            frame.bytes, frame.bytes + size_t(frame.lines) * device_api::kFrameLineBytes);
    }
    graph_->Show(SourceFrame{std::move(dif), std::move(picture)});
    note = "sent to the device's graph";
    return kOk;
}

}  // namespace fwsim
