// The device library as the Win32 tests stage it: the simulated device's settings files, the
// plug-ins folders that hold it (or no device library at all), the host result a device
// status becomes, and a private copy of a device library that a test calls directly.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interface/device_library.h"
#include "tests/win32/support/test_support.h"

namespace test_support {

// Whether the simulated device writes each frame it is given into Frames beside it.
enum class Frames { kDropped, kWritten };

// The simulated device's settings file: the standard, attached ("yes") or not, no monitor
// window. Text for the [output] section may be appended: it is the last section.
std::string DeviceIni(const char* standard, const char* attached = "yes",
                      Frames frames = Frames::kDropped);

// Plug-ins folders with the regular device library and such a settings file, or with none.
inline PluginFolderOptions NtscDevice(Frames frames = Frames::kDropped) {
    return {kRegularDevice, DeviceIni("NTSC", "yes", frames)};
}
inline PluginFolderOptions PalDevice(Frames frames = Frames::kDropped) {
    return {kRegularDevice, DeviceIni("PAL", "yes", frames)};
}
inline PluginFolderOptions DetachedDevice(Frames frames = Frames::kDropped) {
    return {kRegularDevice, DeviceIni("NTSC", "no", frames)};
}
inline PluginFolderOptions NoDeviceLibrary() { return {kNoDevice, ""}; }

// How many frames the device library in `folder` has written into its Frames folder.
int FramesWritten(const std::wstring& folder);

// The host result a device status becomes: its low 16 bits.
inline int16_t HostCode(int32_t status) { return static_cast<int16_t>(status & 0xFFFF); }

// What the device library in `folder` wrote to its FireWire.log: the text (empty when there is
// no log), its lines without their line ends, and whether it mentions the words.
std::string DeviceLog(const std::wstring& folder);
std::vector<std::string> DeviceLogLines(const std::wstring& folder);
bool DeviceLogMentions(const std::wstring& folder, const std::string& words);

// A frame of the given number of lines in the device's layout, every byte a different step of
// a repeating ramp, so that any byte moved or dropped on the way shows.
std::vector<uint8_t> TestFrame(int lines);

// A private copy of a device library variant (see PluginFolderOptions) in a folder of its own,
// with its own settings file, loaded and called directly.
class DirectDevice {
public:
    // ini null: no settings file. folder empty: a fresh folder of the test's own; otherwise
    // the existing folder the copy goes into.
    DirectDevice(const std::string& variant, const std::string* ini,
                 const std::wstring& folder = L"");
    ~DirectDevice();
    DirectDevice(const DirectDevice&) = delete;
    DirectDevice& operator=(const DirectDevice&) = delete;

    template <typename Function>
    Function Find(const char* name) const {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
    }
    uint32_t IsGraphActive(uint8_t* isNtsc) const {
        return Find<device_api::IsGraphActiveFn>(device_api::kIsGraphActiveName)(isNtsc);
    }
    int32_t Initialize(uint8_t* isNtsc) const {
        return Find<device_api::InitializeFn>(device_api::kInitializeName)(isNtsc);
    }
    int32_t ChangeState(int32_t state) const {
        return Find<device_api::ChangeStateFn>(device_api::kChangeStateName)(state);
    }
    int32_t ShowImage(const uint8_t* frame) const {
        return Find<device_api::ShowImageFn>(device_api::kShowImageName)(frame);
    }
    int32_t Terminate() const {
        return Find<device_api::TerminateFn>(device_api::kTerminateName)();
    }
    // Initialises an NTSC device and runs it, as the module does before it shows a frame.
    void Start() const;

    bool loaded() const { return library_ != nullptr; }
    HMODULE module() const { return library_; }
    const std::wstring& folder() const { return folder_; }

private:
    TempDir dir_;  // declared first: the library is freed before its folder goes
    std::wstring folder_;
    HMODULE library_ = nullptr;
};

// A device library with the settings `ini`, started as NTSC, whose output folder `subfolder`
// already holds the files `present`: two frames shown must both succeed, go to the files
// `written` and leave every file that was there as it was.
void ExpectNumbersGoOnAfterTheHighest(const std::string& ini, const std::wstring& subfolder,
                                      const std::vector<std::wstring>& present,
                                      const std::vector<std::wstring>& written);

// A private device library of the standard ("NTSC", "PAL") with the [output] lines, running;
// stopped before it is let go, so that its stream ends and the library can unload.
class StreamingDevice {
public:
    StreamingDevice(const char* standard, const std::string& output);
    // Streaming on the port.
    StreamingDevice(const char* standard, int port);
    ~StreamingDevice() { device_.ChangeState(0); }

    int32_t Show(const std::vector<uint8_t>& frame) const {
        return device_.ShowImage(frame.data());
    }
    int32_t Stop() const { return device_.ChangeState(0); }
    int32_t ChangeState(int32_t state) const { return device_.ChangeState(state); }
    const std::wstring& folder() const { return device_.folder(); }
    std::string Log() const { return DeviceLog(device_.folder()); }
    bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
    // Waits, `seconds` at most, for a line that a thread of the device writes.
    bool LogGets(const std::string& text, int seconds) const;

private:
    std::string ini_;
    DirectDevice device_;
};

}  // namespace test_support
