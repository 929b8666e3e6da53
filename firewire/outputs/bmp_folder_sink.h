// Writes each shown frame as frame-NNNNNN.bmp into a folder below the library's folder. The
// numbers go on from the highest one already there, so earlier frames are never overwritten;
// the folder keeps the newest keptFrames of them.
#pragma once

#include <string>

#include "firewire/outputs/frame_sink.h"
#include "firewire/outputs/numbered_files.h"

namespace fwsim {

class BmpFolderSink : public FrameSink {
public:
    // relativeFolder has passed IsSafeRelativeFolder; keptFrames is at least 1.
    BmpFolderSink(std::string relativeFolder, int keptFrames);

    int32_t Consume(const ShownFrame& frame, std::string& note) override;

private:
    std::string relativeFolder_;
    NumberedFiles files_;
};

}  // namespace fwsim
