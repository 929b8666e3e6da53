#include "host/core/channel_service.h"

#include "host/base/call_gate.h"
#include "host/base/host_limits.h"
#include "host/core/host_session.h"
#include "host/document/plane_reader.h"

namespace stand_in {

namespace {

constexpr int16_t kChannelPortProcsVersion = 1;

std::string ChannelText(const ChannelPort* port) {
    if (!port) return "unknown port";
    return port->channel == kTransparencyChannel ? "transparency"
                                                 : "channel " + std::to_string(port->channel);
}

int16_t HOSTAPI ReadPixels(void* port, const host_api::ScaleRects* scaling,
                           const PixelRect* writeRect, const host_api::PlaneLayout* memory,
                           PixelRect* wroteRect) {
    Session* session = CurrentSession();
    const ChannelPort* channel = session ? session->binding.Resolve(port) : nullptr;
    return ServeCall(
        "channel.readPixels", [&] { return ChannelText(channel); }, kNaturalFailureCode,
        [&](const GateDecision& gate) -> int16_t {
            if (gate.fail) return FailureCode(gate);
            if (!channel || !scaling || !writeRect || !memory) return kHostResultRefused;
            // Recorded before the read runs, so a read that then fails still shows up among the
            // command's channel reads.
            session->channelReads.push_back(*scaling);
            // A module may pass null for the written rectangle; the reader then gets this local
            // one to fill.
            PixelRect unreported{};
            return ReadChannel(*channel->document, channel->channel, *scaling, *writeRect, *memory,
                               wroteRect ? wroteRect : &unreported);
        });
}

}  // namespace

const host_api::ChannelPortProcs& ChannelPortService() {
    static const host_api::ChannelPortProcs procs = {kChannelPortProcsVersion, 1, ReadPixels};
    return procs;
}

}  // namespace stand_in
