// The graph's source filter: a push source whose "DV" output pin offers interleaved DV, and,
// when a renderer is asked for, a "Picture" pin offering the same frame as RGB. Once the
// graph runs, its streaming thread sends the newest frame once a frame period, timed by the
// graph's reference clock, as a device keeps showing its last picture; paused, it sends the
// newest frame once if it has not gone out yet, so that the downstream filters show it and
// finish pausing with it.
#pragma once

#include <dshow.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/com_ptr.h"
#include "firewire/directshow/output_pin.h"
#include "firewire/library/module_pin.h"
#include "firewire/outputs/dv_frame_encoder.h"
#include "firewire/settings/device_settings.h"

namespace fwsim {

// A frame as the pins send it: its DV25 encoding, and its picture for the picture pin.
struct SourceFrame {
    DvFrame dv;
    std::shared_ptr<const std::vector<uint8_t>> picture;  // null without a picture pin
};

class PushSource : public IBaseFilter {
public:
    // A new filter with one reference, for `owner`.
    static HRESULT Create(VideoStandard standard, const MediaType& dvType,
                          const MediaType* pictureType, common::ComPtr<PushSource>& owner);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPersist, IMediaFilter, IBaseFilter.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD milliseconds, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;

    // The frame the pins send from their next sample on.
    void Show(SourceFrame frame);

    IPin* dvPin() { return &dvPin_; }
    IPin* picturePin() { return picturePin_ ? picturePin_.get() : nullptr; }

    // The first failure of a delivery since the graph last ran: the device refused a sample or
    // went away. S_OK while every sample was taken.
    HRESULT deliveryFailure() const { return deliveryFailure_.load(); }

    // For the pins.
    std::recursive_mutex& mutex() { return mutex_; }
    bool stopped() const { return state_ == State_Stopped; }

private:
    PushSource(VideoStandard standard, const MediaType& dvType, const MediaType* pictureType);
    virtual ~PushSource();

    std::vector<IPin*> Pins();
    HRESULT Activate();
    void EndStreaming(std::unique_lock<std::recursive_mutex>& lock);
    void Stream();
    bool WaitForFrameTime(std::unique_lock<std::recursive_mutex>& lock, int64_t frameStart);
    void Send(const SourceFrame& frame, int64_t index);

    std::atomic<ULONG> references_{1};
    const VideoStandard standard_;
    OutputPin dvPin_;
    std::unique_ptr<OutputPin> picturePin_;

    std::recursive_mutex mutex_;  // guards everything below but the atomics
    std::condition_variable_any wake_;
    FILTER_STATE state_ = State_Stopped;
    REFERENCE_TIME runStart_ = 0;
    common::ComPtr<IReferenceClock> clock_;
    IFilterGraph* graph_ = nullptr;  // not held: the graph holds the filter
    std::wstring name_;
    SourceFrame frame_;
    bool unsent_ = false;    // frame_ has not gone out since it came or the graph stopped
    int64_t nextFrame_ = 0;  // index of the next sample's frame in stream time
    bool ending_ = false;
    std::thread streaming_;
    std::unique_ptr<ModulePin> streamingPin_;  // the library stays loaded while it streams

    std::atomic<HRESULT> deliveryFailure_{S_OK};
};

}  // namespace fwsim
