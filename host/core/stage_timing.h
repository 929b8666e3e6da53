// The host's measure of a command, stage by stage, with the platform's high-resolution
// counter: each selector's call, the dialogs and message boxes shown inside them, the time
// spent inside the host's reads and buffer service during Start, the time inside the device
// library (when a device clock is given), and the most host buffer bytes live at once.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>

#include "interface/host_interface.h"

namespace stand_in {

struct StageTimes {
    double prepareSeconds = 0;
    double startSeconds = 0;        // the whole Start call, dialog included
    double dialogSeconds = 0;       // dialogs and message boxes open during any call
    double startDialogSeconds = 0;  // the part of dialogSeconds inside Start
    double hostReadSeconds = 0;     // inside the channel-port reads during Start
    double hostBufferSeconds = 0;   // inside the buffer service during Start
    double hostLibrarySeconds = 0;  // inside PLUGIN.dll (dialog support, strings) during Start
    double deviceSeconds = 0;       // inside the device library during Start
    double showImageSeconds = 0;    // inside FWG_ShowImage
    double finishSeconds = 0;
    int64_t peakBufferBytes = 0;  // host buffer bytes live at once, at most, in the command
    bool deviceTimed = false;     // a device clock gave the two device figures

    // Start less its dialog, the host's reads, buffer work and library, and the device
    // library.
    double ModuleStartSeconds() const {
        return startSeconds - startDialogSeconds - hostReadSeconds - hostBufferSeconds -
               hostLibrarySeconds - deviceSeconds;
    }
};

// Cumulative time inside the device library, as a device that measures itself reports it.
struct DeviceTime {
    double allSeconds = 0;
    double showImageSeconds = 0;
};
using DeviceClock = std::function<DeviceTime()>;

class StageTimer {
public:
    StageTimer();
    ~StageTimer();
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

    void Reset();
    void SetDeviceClock(DeviceClock clock) { deviceClock_ = std::move(clock); }
    const StageTimes& times() const { return times_; }

    // Around one call of an entry point.
    void BeginCall(int16_t selector);
    void EndCall();

    // Around each call of PLUGIN.dll, which reaches the host through its call gate.
    static void LibraryCallEntered();
    static void LibraryCallEnded();

    // The tables handed to the module: the same operations, timed. Null stays null.
    host_api::BufferProcs* Timed(host_api::BufferProcs* procs);
    host_api::ChannelPortProcs* Timed(host_api::ChannelPortProcs* procs);

private:
    friend struct TimedCalls;

    LONGLONG Now() const;
    double Seconds(LONGLONG ticks) const { return double(ticks) / frequency_; }
    enum class Service { kRead, kBuffer, kLibrary };
    void AddService(LONGLONG ticks, Service service);
    void NoteAllocated(void* handle, int32_t size);
    void NoteFreed(void* handle);
    void DialogOpened(HWND window);
    void DialogClosed(HWND window);

    double frequency_ = 1;
    StageTimes times_;
    DeviceClock deviceClock_;
    int16_t selector_ = -1;
    LONGLONG callStart_ = 0;
    DeviceTime deviceAtStart_;
    HHOOK dialogHook_ = nullptr;
    HWND dialog_ = nullptr;
    LONGLONG dialogStart_ = 0;
    LONGLONG libraryCallStart_ = 0;
    std::map<void*, int32_t> liveBuffers_;
    int64_t liveBytes_ = 0;
    const host_api::BufferProcs* bufferOriginal_ = nullptr;
    const host_api::ChannelPortProcs* channelOriginal_ = nullptr;
    host_api::BufferProcs bufferTimed_{};
    host_api::ChannelPortProcs channelTimed_{};
};

}  // namespace stand_in
