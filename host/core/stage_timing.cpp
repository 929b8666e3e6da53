/*
 * Measures a module's entry-point calls by standing between the module and the host's tables.
 * Timed gives out copies of those tables whose operations forward to the originals, and BeginCall
 * and EndCall bracket each call and add its length to the stage named by the selector. While a
 * call runs, a thread hook watches for dialogs, and the service times are added only if the
 * selector is Start. Totals grow from call to call until Reset.
 */
#include "host/core/stage_timing.h"

#include <algorithm>

#include "host/core/dialog_class.h"

namespace stand_in {

namespace {

// The timer of the entry-point call in progress, and the one whose tables the module was last
// handed: the timed tables and the dialog hook carry no context of their own. A table used
// outside a call still works, untimed.
StageTimer* current = nullptr;
StageTimer* owner = nullptr;

}  // namespace

// The timed operations: each forwards to the table the host built and adds its time.
struct TimedCalls {
    template <typename Call>
    static auto Timed(StageTimer::Service service, Call call) {
        // Outside a call there is no timer to charge, so the operation just runs.
        if (!current) return call();
        const LONGLONG start = current->Now();
        auto result = call();
        current->AddService(current->Now() - start, service);
        return result;
    }
    static constexpr StageTimer::Service kBuffer = StageTimer::Service::kBuffer;

    static int16_t HOSTAPI Allocate(int32_t size, void** bufferHandle) {
        if (!owner) return host_api::kResultOutOfMemory;
        const int16_t code =
            Timed(kBuffer, [&] { return owner->bufferOriginal_->allocate(size, bufferHandle); });
        // Only a successful allocation has a handle to count.
        if (code == host_api::kResultOk && bufferHandle) owner->NoteAllocated(*bufferHandle, size);
        return code;
    }
    static void* HOSTAPI Lock(void* bufferHandle, uint8_t moveHigh) {
        if (!owner) return nullptr;
        return Timed(kBuffer, [&] { return owner->bufferOriginal_->lock(bufferHandle, moveHigh); });
    }
    static void HOSTAPI Unlock(void* bufferHandle) {
        if (!owner) return;
        // Timed keeps the result in a variable, which cannot be void, so operations without one
        // return a dummy 0.
        Timed(kBuffer, [&] {
            owner->bufferOriginal_->unlock(bufferHandle);
            return 0;
        });
    }
    static void HOSTAPI Free(void* bufferHandle) {
        if (!owner) return;
        Timed(kBuffer, [&] {
            owner->bufferOriginal_->free(bufferHandle);
            return 0;
        });
        // The handle is only a map key here and is not followed, so using it after the free is
        // fine.
        owner->NoteFreed(bufferHandle);
    }
    static int32_t HOSTAPI SpaceAvailable() {
        if (!owner) return 0;
        return Timed(kBuffer, [&] { return owner->bufferOriginal_->spaceAvailable(); });
    }
    static int16_t HOSTAPI ReadPixels(void* port, const host_api::ScaleRects* scaling,
                                      const PixelRect* writeRect,
                                      const host_api::PlaneLayout* memory, PixelRect* wroteRect) {
        if (!owner) return -1;
        return Timed(StageTimer::Service::kRead, [&] {
            return owner->channelOriginal_->readPixels(port, scaling, writeRect, memory, wroteRect);
        });
    }

    static LRESULT CALLBACK DialogHook(int code, WPARAM wParam, LPARAM lParam) {
        if (current && code == HCBT_CREATEWND) {
            const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
            // Child windows are skipped, so the controls inside a dialog do not count as dialogs.
            if ((create->style & WS_CHILD) == 0 && IsDialogClass(create->lpszClass))
                current->DialogOpened(reinterpret_cast<HWND>(wParam));
        } else if (current && code == HCBT_DESTROYWND) {
            // This comes for other windows too; DialogClosed picks out the one being timed.
            current->DialogClosed(reinterpret_cast<HWND>(wParam));
        }
        // Other hooks in the chain still get the event, and their answer decides whether the
        // window may be created or destroyed.
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
};

StageTimer::StageTimer() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Ticks per second, fixed while the system runs, so one reading is enough. At 10,000,000 a
    // span of 25,000 ticks is 0.0025 s.
    frequency_ = double(frequency.QuadPart);
}

StageTimer::~StageTimer() {
    // Only pointers to this timer are cleared, since another may have taken them over. Without
    // this the static operations and the hook would reach a destroyed object.
    if (current == this) current = nullptr;
    if (owner == this) owner = nullptr;
    if (dialogHook_) UnhookWindowsHookEx(dialogHook_);
}

LONGLONG StageTimer::Now() const {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

void StageTimer::Reset() {
    times_ = StageTimes{};
    // A buffer allocated before the reset and freed after it is then unknown to NoteFreed, so
    // liveBytes_ cannot fall below zero.
    liveBuffers_.clear();
    liveBytes_ = 0;
}

void StageTimer::BeginCall(int16_t selector) {
    selector_ = selector;
    current = this;
    // The device clock is cumulative, so its reading is kept here for EndCall to subtract: 4.0 s
    // now and 6.5 s at the end add 2.5 s.
    if (deviceClock_ && selector == host_api::kSelectorStart) deviceAtStart_ = deviceClock_();
    // Covers this thread only. If the hook cannot be set, the call is still timed, but without its
    // dialogs.
    dialogHook_ = SetWindowsHookExW(WH_CBT, TimedCalls::DialogHook, nullptr, GetCurrentThreadId());
    // Read last, as EndCall reads the counter first, so the timer's own setup and cleanup stay out
    // of the call's time.
    callStart_ = Now();
}

void StageTimer::EndCall() {
    const double spent = Seconds(Now() - callStart_);
    if (dialogHook_) UnhookWindowsHookEx(dialogHook_);
    dialogHook_ = nullptr;
    // A dialog still open when the call ends is forgotten, and its time is not added.
    dialog_ = nullptr;
    switch (selector_) {
        case host_api::kSelectorPrepare:
            times_.prepareSeconds += spent;
            break;
        case host_api::kSelectorStart:
            times_.startSeconds += spent;
            if (deviceClock_) {
                const DeviceTime now = deviceClock_();
                times_.deviceSeconds += now.allSeconds - deviceAtStart_.allSeconds;
                times_.showImageSeconds += now.showImageSeconds - deviceAtStart_.showImageSeconds;
                times_.deviceTimed = true;
            }
            break;
        case host_api::kSelectorFinish:
            times_.finishSeconds += spent;
            break;
        default:
            break;
    }
    current = nullptr;
    selector_ = -1;
}

void StageTimer::AddService(LONGLONG ticks, Service service) {
    if (selector_ != host_api::kSelectorStart) return;
    const double seconds = Seconds(ticks);
    switch (service) {
        case Service::kRead:
            times_.hostReadSeconds += seconds;
            break;
        case Service::kBuffer:
            times_.hostBufferSeconds += seconds;
            break;
        case Service::kLibrary:
            times_.hostLibrarySeconds += seconds;
            break;
    }
}

void StageTimer::LibraryCallEntered() {
    if (current) current->libraryCallStart_ = current->Now();
}

// The library notes the end of every call it entered; one that ends without a note is not
// counted.
void StageTimer::LibraryCallEnded() {
    // Zero means that no library call is being timed, so an end without an entry adds nothing.
    if (!current || current->libraryCallStart_ == 0) return;
    current->AddService(current->Now() - current->libraryCallStart_, Service::kLibrary);
    current->libraryCallStart_ = 0;
}

void StageTimer::NoteAllocated(void* handle, int32_t size) {
    liveBuffers_[handle] = size;
    liveBytes_ += size;
    // The peak never falls: allocating 100 and 50, freeing the 100 and allocating 30 leaves 80
    // live and a peak of 150.
    times_.peakBufferBytes = std::max(times_.peakBufferBytes, liveBytes_);
}

void StageTimer::NoteFreed(void* handle) {
    auto found = liveBuffers_.find(handle);
    // Handles not noted since the last reset, null among them, leave the count alone.
    if (found == liveBuffers_.end()) return;
    liveBytes_ -= found->second;
    liveBuffers_.erase(found);
}

void StageTimer::DialogOpened(HWND window) {
    if (dialog_) return;  // one modal window at a time is timed: the outermost
    dialog_ = window;
    dialogStart_ = Now();
}

void StageTimer::DialogClosed(HWND window) {
    // A window opened on top of the timed one has another handle, so closing it does not end the
    // span.
    if (window != dialog_) return;
    const double open = Seconds(Now() - dialogStart_);
    times_.dialogSeconds += open;
    // Kept apart from the total so that ModuleStartSeconds takes off only the dialog time that
    // lies inside Start.
    if (selector_ == host_api::kSelectorStart) times_.startDialogSeconds += open;
    dialog_ = nullptr;
}

// The table must be the host's own and outlive its use here, as the timed operations call through
// the kept pointer. Passing in the timed table would make them call themselves.
host_api::BufferProcs* StageTimer::Timed(host_api::BufferProcs* procs) {
    if (!procs) return nullptr;
    owner = this;
    bufferOriginal_ = procs;
    // The whole table is copied first, so fields that are not replaced keep the host's values. An
    // operation that is null stays null, so the module still sees it as missing.
    bufferTimed_ = *procs;
    if (procs->allocate) bufferTimed_.allocate = TimedCalls::Allocate;
    if (procs->lock) bufferTimed_.lock = TimedCalls::Lock;
    if (procs->unlock) bufferTimed_.unlock = TimedCalls::Unlock;
    if (procs->free) bufferTimed_.free = TimedCalls::Free;
    if (procs->spaceAvailable) bufferTimed_.spaceAvailable = TimedCalls::SpaceAvailable;
    return &bufferTimed_;
}

// Works as the buffer version does, with the same demands on the table; only readPixels is timed.
host_api::ChannelPortProcs* StageTimer::Timed(host_api::ChannelPortProcs* procs) {
    if (!procs) return nullptr;
    owner = this;
    channelOriginal_ = procs;
    channelTimed_ = *procs;
    if (procs->readPixels) channelTimed_.readPixels = TimedCalls::ReadPixels;
    return &channelTimed_;
}

}  // namespace stand_in
