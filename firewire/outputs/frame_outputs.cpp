#include "firewire/outputs/frame_outputs.h"

namespace fwsim {

FrameOutputs::FrameOutputs(const DeviceSettings& settings, std::unique_ptr<FrameSink> device)
    : sinks_(MakeFrameSinks(settings)) {
    if (device) sinks_.insert(sinks_.begin(), std::move(device));
}

int32_t FrameOutputs::Show(const uint8_t* bytes, VideoStandard standard, DisplayAspect aspect,
                           std::string& notes) {
    ShownFrame frame{bytes, LinesOf(standard), standard, aspect, ++framesShown_};
    DvEncoding dv(encoder_, frame);
    frame.dv = &dv;
    notes =
        "frame " + std::to_string(frame.number) + " of " + std::to_string(frame.lines) + " lines";
    const uint32_t encodedBefore = encoder_.framesEncoded();
    int32_t first = 0;
    for (const std::unique_ptr<FrameSink>& sink : sinks_) {
        std::string note;
        const int32_t status = sink->Consume(frame, note);
        if (!note.empty()) notes += ", " + note;
        if (first == 0) first = status;
    }
    const uint32_t encodings = encoder_.framesEncoded() - encodedBefore;
    if (encodings != 0) notes += ", DV25 encodings " + std::to_string(encodings);
    return first;
}

void FrameOutputs::DeviceRunning(bool running) {
    for (const std::unique_ptr<FrameSink>& sink : sinks_) sink->DeviceRunning(running);
    if (!running) encoder_.Stop();
}

}  // namespace fwsim
