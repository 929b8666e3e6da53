#include "firewire/outputs/dv_stream_sink.h"

#include <cmath>
#include <utility>

#include "firewire/dv/dv25.h"
#include "firewire/library/device_status.h"
#include "firewire/library/library_files.h"
#include "firewire/outputs/dv_frame_encoder.h"

namespace fwsim {

namespace {

// Whole frames for the duration, at least one.
uint32_t RepeatsFor(double seconds, dv25::System system) {
    const dv25::FrameRate rate = dv25::FramesPerSecond(system);
    const double frames = std::floor(seconds * rate.numerator / rate.denominator + 0.5);
    return frames < 1.0 ? 1u : static_cast<uint32_t>(frames);
}

}  // namespace

DvStreamSink::DvStreamSink(std::string relativeFolder, double seconds, int keptFrames)
    : relativeFolder_(std::move(relativeFolder)), seconds_(seconds), files_("dv", keptFrames) {}

int32_t DvStreamSink::Consume(const ShownFrame& frame, std::string& note) {
    const dv25::System system = SystemOf(frame.standard);
    const DvFrame dif = frame.dv->Frame();
    if (!dif) {
        note = "the frame could not be encoded as DV";
        return kUnexpected;
    }
    std::string problem;
    const std::wstring folder = EnsureOutputFolder(relativeFolder_, problem);
    if (folder.empty()) {
        note = "DV folder " + relativeFolder_ + " could not be used: " + problem;
        return kOutputFolderUnusable;
    }
    const uint32_t repeats = RepeatsFor(seconds_, system);
    std::string name;
    WriteFailure failure;
    Removal removal;
    const auto fill = [&](PartialFile& file) {
        for (uint32_t i = 0; i < repeats; ++i) {
            if (!file.Append(dif->data(), dif->size())) return false;
        }
        return true;
    };
    if (!files_.Write(folder, fill, name, failure, removal)) {
        note = "no DV stream was written in " + relativeFolder_ + ": " + DescribeFailure(failure);
        return StatusFromWriteError(failure.error);
    }
    note = relativeFolder_ + "\\" + name + " (" + std::to_string(repeats) + " DV frames";
    if (frame.dv->report().truncatedSegments > 0) {
        note += ", " + std::to_string(frame.dv->report().truncatedSegments) +
                " video segments so busy their finest detail was dropped";
    }
    note += ")" + DescribeRemoval(removal);
    return kOk;
}

}  // namespace fwsim
