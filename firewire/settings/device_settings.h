// What FireWire.ini beside the library says about the simulated device. Every key has a
// safe default; a missing file or a bad value is reported and the default used.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fwsim {

enum class VideoStandard { kNtsc, kPal };
enum class DisplayAspect { kStandard, kWidescreen };  // 4:3, 16:9

// The device behind the exports: the simulation, or a DV device found through DirectShow.
enum class DeviceKind { kSimulated, kDirectShow };
// What shows the DirectShow device's frames on this computer too, beside the device.
enum class PictureRenderer { kNone, kVideoRenderer, kVmr9 };

// How long the DV stream of one shown frame lasts, in seconds.
constexpr double kDefaultDvSeconds = 1.0;
constexpr double kLongestDvSeconds = 10.0;

// How many of the newest frame files each output folder keeps; the older ones are removed.
constexpr int kDefaultKeptFrames = 100;
constexpr int kMostKeptFrames = 100000;

// The live stream listens on this machine only unless the settings name another interface.
constexpr char kDefaultStreamAddress[] = "127.0.0.1";

// The display output: a borderless window covering one display, the picture at the display
// aspect with black around it. Off unless a display is named.
enum class DisplayScale { kFit, kWhole };  // as large as it fits; whole rows per frame line
constexpr int kHighestDisplayNumber = 64;
struct DisplayOutput {
    int number = 0;          // from 1, as the host's `displays` lists them; 0: by name or off
    std::string deviceName;  // such as \\.\DISPLAY2; empty: by number or off
    DisplayScale scale = DisplayScale::kFit;
    bool guides = false;      // the monitor's safe-area outlines, on the display too
    bool rangeCheck = false;  // the monitor's legal-range stripes, on the display too
    bool On() const { return number != 0 || !deviceName.empty(); }
};

struct DeviceSettings {
    VideoStandard standard = VideoStandard::kNtsc;
    bool attached = true;
    DisplayAspect aspect = DisplayAspect::kStandard;
    bool monitor = true;                   // show each frame in the monitor window
    bool monitorGuides = false;            // action-safe and title-safe outlines on the monitor
    bool monitorRangeCheck = false;        // mark pixels outside the legal video range there
    std::string framesFolder;              // below the library's folder; empty: no BMP files
    std::string dvFolder;                  // below the library's folder; empty: no DV streams
    double dvSeconds = kDefaultDvSeconds;  // each shown frame's stream lasts this long
    int keptFrames = kDefaultKeptFrames;   // the newest files each output folder keeps
    int streamPort = 0;                    // the live DV stream's TCP port; 0: no stream
    std::string streamAddress = kDefaultStreamAddress;  // the interface it listens on
    DisplayOutput display;

    // [device] kind and [directshow]: the DirectShow device.
    DeviceKind kind = DeviceKind::kSimulated;
    std::string directShowDevice;  // a device's friendly name; empty: the first DV device
    PictureRenderer renderer = PictureRenderer::kNone;
};

struct SettingsReading {
    DeviceSettings settings;
    std::vector<std::string> messages;  // for the log, one line each
};

constexpr char kSettingsFileName[] = "FireWire.ini";

// text is null when the file could not be read; the reason then names why.
SettingsReading ReadDeviceSettings(const std::string* text, std::string_view reason);

}  // namespace fwsim
