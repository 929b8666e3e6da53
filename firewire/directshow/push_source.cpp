#include "firewire/directshow/push_source.h"

#include <chrono>
#include <cstring>
#include <new>
#include <utility>

#include "firewire/directshow/enumerators.h"
#include "firewire/directshow/filter_interfaces.h"
#include "firewire/directshow/sample_times.h"
#include "firewire/library/device_log.h"
#include "firewire/library/device_status.h"

namespace fwsim {

namespace {

// {6B1C3D52-9E0A-4C57-8E43-0D7A56F1B2C4}: the class of our source, for IPersist.
constexpr CLSID kPushSourceClass = {
    0x6b1c3d52, 0x9e0a, 0x4c57, {0x8e, 0x43, 0x0d, 0x7a, 0x56, 0xf1, 0xb2, 0xc4}};

constexpr wchar_t kDvPinName[] = L"DV";
constexpr wchar_t kPicturePinName[] = L"Picture";

// How far ahead of a sample's time the thread wakes at most at once, so that a clock the
// graph changes is read again soon.
constexpr int64_t kLongestWait = kTimeUnitsPerSecond / 10;

}  // namespace

HRESULT PushSource::Create(VideoStandard standard, const MediaType& dvType,
                           const MediaType* pictureType, common::ComPtr<PushSource>& owner) {
    try {
        owner = common::ComPtr<PushSource>::Adopt(new PushSource(standard, dvType, pictureType));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

PushSource::PushSource(VideoStandard standard, const MediaType& dvType,
                       const MediaType* pictureType)
    : standard_(standard), dvPin_(*this, kDvPinName, dvType) {
    if (pictureType != nullptr)
        picturePin_ = std::make_unique<OutputPin>(*this, kPicturePinName, *pictureType);
}

PushSource::~PushSource() {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    EndStreaming(lock);
}

HRESULT PushSource::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (IsFilterInterface(iid)) {
        *object = static_cast<IBaseFilter*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG PushSource::AddRef() { return ++references_; }

ULONG PushSource::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT PushSource::GetClassID(CLSID* id) {
    if (id == nullptr) return E_POINTER;
    *id = kPushSourceClass;
    return S_OK;
}

std::vector<IPin*> PushSource::Pins() {
    std::vector<IPin*> pins{&dvPin_};
    if (picturePin_) pins.push_back(picturePin_.get());
    return pins;
}

HRESULT PushSource::Activate() {
    for (IPin* pin : Pins()) {
        const HRESULT hr = static_cast<OutputPin*>(pin)->Activate();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Decommitting the allocators first frees a streaming thread waiting for a buffer.
void PushSource::EndStreaming(std::unique_lock<std::recursive_mutex>& lock) {
    for (IPin* pin : Pins()) static_cast<OutputPin*>(pin)->Deactivate();
    if (!streaming_.joinable()) return;
    ending_ = true;
    wake_.notify_all();
    std::thread streaming = std::move(streaming_);
    lock.unlock();
    streaming.join();
    lock.lock();
    ending_ = false;
    streamingPin_.reset();
}

HRESULT PushSource::Stop() {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    state_ = State_Stopped;
    EndStreaming(lock);
    nextFrame_ = 0;
    unsent_ = true;
    return S_OK;
}

HRESULT PushSource::Pause() {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    if (state_ == State_Stopped) {
        HRESULT hr = Activate();
        if (FAILED(hr)) {
            EndStreaming(lock);
            return hr;
        }
        deliveryFailure_ = S_OK;
        try {
            streamingPin_ = std::make_unique<ModulePin>();
            streaming_ = std::thread([this] { Stream(); });
        } catch (...) {
            streamingPin_.reset();
            EndStreaming(lock);
            return E_OUTOFMEMORY;
        }
    }
    state_ = State_Paused;
    wake_.notify_all();
    return S_OK;
}

HRESULT PushSource::Run(REFERENCE_TIME start) {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    if (state_ == State_Stopped) {
        lock.unlock();
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
        lock.lock();
    }
    if (!clock_) {
        // A graph without a clock: the filter keeps time by the system's own.
        const HRESULT hr = CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IReferenceClock, clock_.OutVoid());
        if (FAILED(hr)) return hr;
        clock_->GetTime(&start);
    }
    runStart_ = start;
    state_ = State_Running;
    wake_.notify_all();
    return S_OK;
}

HRESULT PushSource::GetState(DWORD, FILTER_STATE* state) {
    if (state == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    *state = state_;
    return S_OK;
}

HRESULT PushSource::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    clock_ = common::ComPtr<IReferenceClock>::Share(clock);
    return S_OK;
}

HRESULT PushSource::GetSyncSource(IReferenceClock** clock) {
    if (clock == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    *clock = common::ComPtr<IReferenceClock>(clock_).Detach();
    return S_OK;
}

HRESULT PushSource::EnumPins(IEnumPins** pins) { return NewPinEnumerator(Pins(), pins); }

HRESULT PushSource::FindPin(LPCWSTR id, IPin** pin) {
    if (id == nullptr || pin == nullptr) return E_POINTER;
    *pin = nullptr;
    if (std::wcscmp(id, kDvPinName) == 0) {
        *pin = common::ComPtr<IPin>::Share(&dvPin_).Detach();
    } else if (picturePin_ && std::wcscmp(id, kPicturePinName) == 0) {
        *pin = common::ComPtr<IPin>::Share(picturePin_.get()).Detach();
    }
    return *pin == nullptr ? VFW_E_NOT_FOUND : S_OK;
}

HRESULT PushSource::QueryFilterInfo(FILTER_INFO* info) {
    if (info == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const size_t length = name_.size() < MAX_FILTER_NAME - 1 ? name_.size() : MAX_FILTER_NAME - 1;
    std::memcpy(info->achName, name_.c_str(), length * sizeof(wchar_t));
    info->achName[length] = 0;
    info->pGraph = graph_;
    if (graph_ != nullptr) graph_->AddRef();
    return S_OK;
}

HRESULT PushSource::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    graph_ = graph;
    try {
        name_ = name != nullptr ? name : L"";
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT PushSource::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

void PushSource::Show(SourceFrame frame) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    frame_ = std::move(frame);
    unsent_ = true;
    wake_.notify_all();
}

// Waits, reading the clock, until stream time reaches `frameStart` or the state changes;
// true when the time came while still running.
bool PushSource::WaitForFrameTime(std::unique_lock<std::recursive_mutex>& lock,
                                  int64_t frameStart) {
    for (;;) {
        if (ending_ || state_ != State_Running) return false;
        REFERENCE_TIME now = 0;
        if (FAILED(clock_->GetTime(&now))) return false;
        const int64_t ahead = frameStart - (now - runStart_);
        if (ahead <= 0) return true;
        const int64_t wait = ahead < kLongestWait ? ahead : kLongestWait;
        wake_.wait_for(lock, std::chrono::microseconds(wait / 10));
    }
}

void PushSource::Send(const SourceFrame& frame, int64_t index) {
    const REFERENCE_TIME start = FrameStart(standard_, index);
    const REFERENCE_TIME stop = FrameStart(standard_, index + 1);
    HRESULT hr = dvPin_.Deliver(frame.dv->data(), frame.dv->size(), start, stop);
    if (SUCCEEDED(hr) && picturePin_ && frame.picture)
        hr = picturePin_->Deliver(frame.picture->data(), frame.picture->size(), start, stop);
    if (FAILED(hr) && hr != VFW_E_NOT_COMMITTED) {
        HRESULT none = S_OK;
        if (deliveryFailure_.compare_exchange_strong(none, hr))
            WriteLogLine("graph: the device took no more samples: " + DescribeStatus(hr));
    }
}

void PushSource::Stream() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    while (!ending_) {
        if (deliveryFailure_ != S_OK || state_ == State_Stopped ||
            (state_ == State_Paused && !unsent_)) {
            wake_.wait(lock);
            continue;
        }
        if (state_ == State_Running) {
            REFERENCE_TIME now = 0;
            if (FAILED(clock_->GetTime(&now))) break;
            const int64_t due = FirstFrameFrom(standard_, now - runStart_);
            if (due > nextFrame_) nextFrame_ = due;  // frames missed are dropped, not sent late
            if (!WaitForFrameTime(lock, FrameStart(standard_, nextFrame_))) continue;
        }
        if (!frame_.dv) {
            wake_.wait(lock);
            continue;
        }
        const SourceFrame frame = frame_;
        const int64_t index = nextFrame_++;
        unsent_ = false;
        lock.unlock();
        Send(frame, index);
        lock.lock();
    }
    lock.unlock();
    if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace fwsim
