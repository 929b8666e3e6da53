#include "firewire/outputs/bmp_folder_sink.h"
#include "firewire/outputs/display_window.h"
#include "firewire/outputs/dv_live_sink.h"
#include "firewire/outputs/dv_stream_sink.h"
#include "firewire/outputs/frame_sink.h"
#include "firewire/outputs/monitor_window.h"

namespace fwsim {

std::vector<std::unique_ptr<FrameSink>> MakeFrameSinks(const DeviceSettings& settings) {
    std::vector<std::unique_ptr<FrameSink>> sinks;
    if (settings.monitor) {
        sinks.push_back(std::make_unique<MonitorWindow>(
            MonitorGuides{settings.monitorGuides, settings.monitorRangeCheck}));
    }
    if (settings.display.On()) {
        sinks.push_back(std::make_unique<DisplayWindow>(
            settings.display, settings.monitor,
            MonitorGuides{settings.monitorGuides, settings.monitorRangeCheck}));
    }
    if (!settings.framesFolder.empty())
        sinks.push_back(
            std::make_unique<BmpFolderSink>(settings.framesFolder, settings.keptFrames));
    if (!settings.dvFolder.empty())
        sinks.push_back(std::make_unique<DvStreamSink>(settings.dvFolder, settings.dvSeconds,
                                                       settings.keptFrames));
    if (settings.streamPort != 0)
        sinks.push_back(std::make_unique<DvLiveSink>(settings.streamAddress, settings.streamPort));
    return sinks;
}

}  // namespace fwsim
