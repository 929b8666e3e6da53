// What FireWire.ini beside the library says about the simulated device. Every key has a
// safe default; a missing file or a bad value is reported and the default used.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fwsim {

enum class VideoStandard { kNtsc, kPal };
enum class DisplayAspect { kStandard, kWidescreen };  // 4:3, 16:9

// How long the DV stream of one shown frame lasts, in seconds.
constexpr double kDefaultDvSeconds = 1.0;
constexpr double kLongestDvSeconds = 10.0;

// How many of the newest frame files each output folder keeps; the older ones are removed.
constexpr int kDefaultKeptFrames = 100;
constexpr int kMostKeptFrames = 100000;

// The live stream listens on this machine only unless the settings name another interface.
constexpr char kDefaultStreamAddress[] = "127.0.0.1";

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
};

struct SettingsReading {
    DeviceSettings settings;
    std::vector<std::string> messages;  // for the log, one line each
};

constexpr char kSettingsFileName[] = "FireWire.ini";

// text is null when the file could not be read; the reason then names why.
SettingsReading ReadDeviceSettings(const std::string* text, std::string_view reason);

}  // namespace fwsim
