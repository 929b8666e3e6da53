#include "firewire/bmp_folder_sink.h"

#include <utility>

#include "common/utf8_text.h"
#include "firewire/bmp_image.h"
#include "firewire/device_status.h"
#include "firewire/file_handle.h"
#include "firewire/library_files.h"
#include "firewire/numbered_files.h"
#include "interface/device_library.h"

namespace fwsim {

namespace {

bool WriteAll(HANDLE file, const void* bytes, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

}  // namespace

BmpFolderSink::BmpFolderSink(std::string relativeFolder)
    : relativeFolder_(std::move(relativeFolder)), files_("bmp") {}

bool BmpFolderSink::WriteFrameFile(const std::wstring& folder, const ShownFrame& frame,
                                   std::string& name, DWORD& error) {
    FileHandle file(files_.CreateNext(folder, name, error));
    if (!file.valid()) return false;
    auto headers = BmpHeadersForFrame(frame.lines);
    DWORD pixelBytes = static_cast<DWORD>(frame.lines) * device_api::kFrameLineBytes;
    if (WriteAll(file.get(), headers.data(), kBmpHeaderBytes) &&
        WriteAll(file.get(), frame.bytes, pixelBytes))
        return true;
    error = GetLastError();
    return false;
}

int32_t BmpFolderSink::Consume(const ShownFrame& frame, std::string& note) {
    DWORD error = 0;
    std::wstring folder = EnsureOutputFolder(relativeFolder_, error);
    if (folder.empty()) {
        note = "frames folder " + relativeFolder_ + " could not be made";
        return StatusFromSystemError(error);
    }
    std::string name;
    if (!WriteFrameFile(folder, frame, name, error)) {
        // A cut file would pass for a frame; only whole ones are left.
        if (!name.empty())
            DeleteFileW((folder + common::Wide(name).value_or(std::wstring())).c_str());
        note = "no BMP file could be written in " + relativeFolder_;
        return StatusFromSystemError(error);
    }
    note = relativeFolder_ + "\\" + name;
    return kOk;
}

}  // namespace fwsim
