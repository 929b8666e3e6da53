// The Start step: the dialog or the no-device message, the device start, and then, if both
// allow it, one frame read from the document, composed and handed to the device.
#include <cstdint>

#include "interface/device_library.h"
#include "interface/host_interface.h"
#include "module/device/firewire_out.h"
#include "module/render/frame_geometry.h"
#include "module/render/render_steps.h"
#include "module/shell/command_steps.h"
#include "module/shell/fault.h"
#include "module/shell/host_memory.h"
#include "module/shell/plugin_globals.h"
#include "module/shell/preview_settings.h"
#include "module/shell/requested_rect.h"
#include "module/ui/user_interface.h"

namespace {

using FireWire::FireWireFault;

constexpr int32_t kPlanarBytesPerPixel = 4;  // red or gray, green, blue, transparency

// False when the user cancelled the dialog or it could not be shown; then nothing is sent.
bool ConfirmPreview(PluginGlobals& globals, PreviewSettings& settings) {
    if (settings.showDialog != 0) {
        PreviewSettings workingCopy = settings;
        if (!RunPreviewDialog(globals, workingCopy)) return false;
        CopyStoredFields(workingCopy, settings);
        return true;
    }
    if (globals.deviceReady == 0) ShowNoDeviceMessage(globals.paramBlock->platform);
    return true;
}

void RequireReadingServices(const host_api::ExportParamBlock& block) {
    bool canRead = block.channelPortProcs != nullptr &&
                   block.channelPortProcs->readPixels != nullptr && block.propertyProcs != nullptr;
    if (!canRead) throw FireWireFault{host_api::kResultMissingService};
}

void AllocateOrThrow(HostBuffer& buffer, int32_t size) {
    int16_t code = buffer.Allocate(size);
    if (code != host_api::kResultOk) throw FireWireFault{code};
}

// A host that allocates a buffer of some bytes and then gives no address for it has no memory
// for us.
uint8_t* LockOrThrow(HostBuffer& buffer) {
    if (!buffer.Lock()) throw FireWireFault{host_api::kResultOutOfMemory};
    return buffer.address();
}

// The planar buffer and the frame buffer of one preview. They are released in the order they
// were taken, the planar buffer first, after an unexpected exit as well.
class PreviewBuffers {
public:
    explicit PreviewBuffers(const host_api::BufferProcs* service)
        : planar(service), frame(service) {}
    ~PreviewBuffers() { Release(); }
    PreviewBuffers(const PreviewBuffers&) = delete;
    PreviewBuffers& operator=(const PreviewBuffers&) = delete;

    void Release() {
        planar.Unlock();
        planar.Free();
        frame.Unlock();
        frame.Free();
    }

    HostBuffer planar;
    HostBuffer frame;
};

void ComposeAndShow(PluginGlobals& globals, PreviewSettings& settings,
                    FireWire::FireWireOut& device, PreviewBuffers& buffers) {
    host_api::ExportParamBlock& block = *globals.paramBlock;
    RequireReadingServices(block);
    const int32_t lines = frame_math::FrameLines(settings.outputMode);

    // The geometry writes both rectangles; they start empty only so that nothing is ever
    // read uninitialised.
    PixelRect source{};
    PixelRect destination{};
    ComputeFrameGeometry(globals, settings, block.columns, block.rows, source, destination);

    int32_t planarSize = (destination.bottom - destination.top) *
                         (destination.right - destination.left) * kPlanarBytesPerPixel;
    AllocateOrThrow(buffers.planar, planarSize);
    uint8_t* planes = LockOrThrow(buffers.planar);
    // A reading failure does not stop the step: the frame is still composed and offered, and
    // the device then declines it because of the code that stands in the result.
    SetHostResult(globals, ReadDocumentPlanes(globals, settings, planes, source, destination));

    AllocateOrThrow(buffers.frame, lines * device_api::kFrameLineBytes);
    uint8_t* frameBytes = LockOrThrow(buffers.frame);
    ComposeDeviceFrame(settings, planes, frameBytes, destination);

    if (device.ShowImage(globals, frameBytes)) EmptyRequestedRect(block);
}

void SendPreviewFrame(PluginGlobals& globals, PreviewSettings& settings,
                      FireWire::FireWireOut& device) {
    PreviewBuffers buffers(globals.paramBlock->bufferProcs);
    try {
        ComposeAndShow(globals, settings, device, buffers);
    } catch (const FireWireFault& fault) {
        // The Start step's faults carry 16-bit codes.
        SetHostResult(globals, static_cast<int16_t>(fault.code));
    }
    buffers.Release();
}

}  // namespace

// A std::bad_alloc from the record goes on to the entry point's guard.
void DoStart(PluginGlobals& globals) {
    PreviewSettings& settings = GetPreviewSettings();
    FireWire::FireWireOut& device = GetDeviceOutput();
    bool proceed = ConfirmPreview(globals, settings);
    // The device is started even after Cancel; its code is the step's result.
    bool running = device.Run(globals);
    if (!running || !proceed) return;
    SendPreviewFrame(globals, settings, device);
}
