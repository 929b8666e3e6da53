/*
 * Stores each frame as a BMP file and reports the outcome as a status and a note. Consume makes
 * sure of the folder first, then gives files_ a function that writes the contents, and files_
 * gives back the name.
 */
#include "firewire/outputs/bmp_folder_sink.h"

#include <utility>

#include "firewire/library/device_status.h"
#include "firewire/library/library_files.h"
#include "firewire/outputs/bmp_image.h"
#include "interface/device_library.h"

namespace fwsim {

BmpFolderSink::BmpFolderSink(std::string relativeFolder, int keptFrames)
    : relativeFolder_(std::move(relativeFolder)), files_("bmp", keptFrames) {}

int32_t BmpFolderSink::Consume(const ShownFrame& frame, std::string& note) {
    std::string problem;
    // Done for every frame, so a folder removed between two frames is made again.
    const std::wstring folder = EnsureOutputFolder(relativeFolder_, problem);
    if (folder.empty()) {
        note = "frames folder " + relativeFolder_ + " could not be used: " + problem;
        return kOutputFolderUnusable;
    }
    const auto headers = BmpHeadersForFrame(frame.lines);
    // 480 lines of 720 three-byte pixels make 1,036,800 bytes.
    const size_t pixelBytes = size_t(frame.lines) * device_api::kFrameLineBytes;
    const auto fill = [&](PartialFile& file) {
        // The headers have to come first; if they fail, the pixels are not tried.
        return file.Append(headers.data(), headers.size()) && file.Append(frame.bytes, pixelBytes);
    };
    std::string name;
    WriteFailure failure;
    Removal removal;
    if (!files_.Write(folder, fill, name, failure, removal)) {
        note = "no BMP file was written in " + relativeFolder_ + ": " + DescribeFailure(failure);
        return StatusFromWriteError(failure.error);
    }
    note = relativeFolder_ + "\\" + name + DescribeRemoval(removal);
    return kOk;
}

}  // namespace fwsim
