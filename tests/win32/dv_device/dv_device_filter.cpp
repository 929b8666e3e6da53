// The tests' DV device filter (see dv_device_control.h): one input pin that takes only
// interleaved DV with DVINFO of the device's standard and whole-frame samples, a renderer's
// states (paused stays intermediate until a sample came), and a record of everything.
#include <dshow.h>
#include <evcode.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "common/com_ptr.h"
#include "firewire/directshow/dv_format.h"
#include "firewire/directshow/enumerators.h"
#include "firewire/directshow/filter_interfaces.h"
#include "firewire/directshow/media_type.h"
#include "firewire/directshow/sample_times.h"
#include "tests/win32/dv_device/dv_device_control.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

using common::ComPtr;
using fwsim::MediaType;
using fwsim::VideoStandard;

// {3F0E8C61-27B4-4B9D-A5E2-8C14D07A9B33}
constexpr CLSID kDeviceClass = {
    0x3f0e8c61, 0x27b4, 0x4b9d, {0xa5, 0xe2, 0x8c, 0x14, 0xd0, 0x7a, 0x9b, 0x33}};

constexpr size_t kMostSamplesKept = 4096;

// Everything the tests set and read, shared by every filter of the process.
struct Record {
    std::mutex mutex;
    std::condition_variable sampleCame;
    dv_device::Setup setup;
    std::vector<dv_device::Sample> samples;
    std::vector<uint8_t> lastSample;
    std::string states;
    std::map<std::string, int> calls;
    bool gone = false;
};

Record& TheRecord() {
    static Record record;
    return record;
}

std::atomic<int32_t> g_liveFilters{0};
std::atomic<long> g_objects{0};  // for DllCanUnloadNow

// Counts the call and gives the failure the setup asks of it, or S_OK.
HRESULT Called(const char* call) {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    const int count = ++record.calls[call];
    if (std::strcmp(record.setup.failCall, call) == 0 && count >= record.setup.failFrom)
        return record.setup.failWith;
    return S_OK;
}

// A device that left the bus is still listed, as a filter that takes nothing.
dv_device::Setup CurrentSetup() {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    dv_device::Setup setup = record.setup;
    if (record.gone) setup.takesDv = 0;
    return setup;
}

VideoStandard StandardOf(const dv_device::Setup& setup) {
    return setup.pal != 0 ? VideoStandard::kPal : VideoStandard::kNtsc;
}

// The type the device lists for its standard.
MediaType ListedType(const dv_device::Setup& setup) {
    const VideoStandard standard = StandardOf(setup);
    MediaType type;
    if (setup.format == dv_device::FormatKind::kDvInfo) {
        DVINFO info{};
        info.dwDVVAuxSrc = setup.pal != 0 ? 0xFFE0FFFFu : 0xFFC0FFFFu;
        fwsim::InterleavedDvType(standard, info, type);
    } else {
        VIDEOINFOHEADER video{};
        video.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        video.bmiHeader.biWidth = 720;
        video.bmiHeader.biHeight = setup.pal != 0 ? 576 : 480;
        video.bmiHeader.biCompression = MAKEFOURCC('d', 'v', 's', 'd');
        AM_MEDIA_TYPE& t = type.edit();
        t.majortype = MEDIATYPE_Video;
        t.subtype = MEDIASUBTYPE_dvsd;
        t.bFixedSizeSamples = TRUE;
        t.lSampleSize = static_cast<ULONG>(fwsim::DvFrameBytes(standard));
        type.SetFormat(FORMAT_VideoInfo, &video, sizeof(video));
    }
    return type;
}

// Interleaved DV of the device's standard, whole frames a sample.
bool Takes(const AM_MEDIA_TYPE& type, const dv_device::Setup& setup) {
    if (setup.takesDv == 0 || !fwsim::IsInterleavedDv(type)) return false;
    const VideoStandard standard = StandardOf(setup);
    const auto* info = reinterpret_cast<const DVINFO*>(type.pbFormat);
    return type.lSampleSize == fwsim::DvFrameBytes(standard) &&
           fwsim::StandardOfVideoSource(info->dwDVVAuxSrc) == standard;
}

uint32_t Fnv(const uint8_t* bytes, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

class DeviceFilter;

class InputPin : public IPin, public IMemInputPin {
public:
    explicit InputPin(DeviceFilter& filter) : filter_(filter) {}
    virtual ~InputPin() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override {
        return E_UNEXPECTED;  // an input pin is connected to
    }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector,
                                                const AM_MEDIA_TYPE* type) override {
        if (connector == nullptr || type == nullptr) return E_POINTER;
        const HRESULT fault = Called("ReceiveConnection");
        if (FAILED(fault)) return fault;
        std::lock_guard<std::mutex> lock(mutex_);
        if (connected_) return VFW_E_ALREADY_CONNECTED;
        const dv_device::Setup setup = CurrentSetup();
        if (setup.refusesConnection != 0 || !Takes(*type, setup)) return VFW_E_TYPE_NOT_ACCEPTED;
        if (!type_.Assign(*type)) return E_OUTOFMEMORY;
        connected_ = common::ComPtr<IPin>::Share(connector);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Disconnect() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connected_) return S_FALSE;
        connected_.Reset();
        allocator_.Reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override {
        if (pin == nullptr) return E_POINTER;
        std::lock_guard<std::mutex> lock(mutex_);
        *pin = common::ComPtr<IPin>(connected_).Detach();
        return *pin == nullptr ? VFW_E_NOT_CONNECTED : S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override {
        if (type == nullptr) return E_POINTER;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connected_) return VFW_E_NOT_CONNECTED;
        return fwsim::CopyMediaType(*type, type_.get());
    }
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override {
        if (direction == nullptr) return E_POINTER;
        const HRESULT fault = Called("QueryDirection");
        if (FAILED(fault)) return fault;
        *direction = PINDIR_INPUT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override {
        if (id == nullptr) return E_POINTER;
        *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(L"DV In")));
        if (*id == nullptr) return E_OUTOFMEMORY;
        std::memcpy(*id, L"DV In", sizeof(L"DV In"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override {
        if (type == nullptr) return E_POINTER;
        const HRESULT fault = Called("QueryAccept");
        if (FAILED(fault)) return fault;
        return Takes(*type, CurrentSetup()) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override {
        const HRESULT fault = Called("EnumMediaTypes");
        if (FAILED(fault)) return fault;
        const dv_device::Setup setup = CurrentSetup();
        std::vector<MediaType> listed;
        if (setup.takesDv != 0) listed.push_back(ListedType(setup));
        return fwsim::NewMediaTypeEnumerator(listed, types);
    }
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override {
        return S_OK;
    }

    // IMemInputPin.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override {
        if (allocator == nullptr) return E_POINTER;
        *allocator = nullptr;
        const HRESULT fault = Called("GetAllocator");
        if (FAILED(fault)) return fault;
        return VFW_E_NO_ALLOCATOR;  // the source brings its own
    }
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL) override {
        if (allocator == nullptr) return E_POINTER;
        const HRESULT fault = Called("NotifyAllocator");
        if (FAILED(fault)) return fault;
        std::lock_guard<std::mutex> lock(mutex_);
        allocator_ = common::ComPtr<IMemAllocator>::Share(allocator);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count,
                                              long* processed) override {
        if (samples == nullptr || processed == nullptr) return E_POINTER;
        *processed = 0;
        for (long i = 0; i < count; ++i) {
            const HRESULT hr = Receive(samples[i]);
            if (hr != S_OK) return hr;
            ++*processed;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }

    void LetGo() {
        std::lock_guard<std::mutex> lock(mutex_);
        connected_.Reset();
        allocator_.Reset();
    }

private:
    DeviceFilter& filter_;
    std::mutex mutex_;
    common::ComPtr<IPin> connected_;
    common::ComPtr<IMemAllocator> allocator_;
    MediaType type_;
};

class DeviceFilter : public IBaseFilter {
public:
    DeviceFilter() : pin_(*this) {
        ++g_liveFilters;
        ++g_objects;
    }
    virtual ~DeviceFilter() {
        pin_.LetGo();
        --g_liveFilters;
        --g_objects;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (fwsim::IsFilterInterface(iid)) {
            *object = static_cast<IBaseFilter*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
        if (id == nullptr) return E_POINTER;
        *id = kDeviceClass;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return ChangeTo(State_Stopped, "stop"); }
    HRESULT STDMETHODCALLTYPE Pause() override { return ChangeTo(State_Paused, "pause"); }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override {
        return ChangeTo(State_Running, "run");
    }
    // A renderer's answer: paused but intermediate until a sample came, waited for at most
    // `milliseconds`.
    HRESULT STDMETHODCALLTYPE GetState(DWORD milliseconds, FILTER_STATE* state) override {
        if (state == nullptr) return E_POINTER;
        const HRESULT fault = Called("GetState");
        if (FAILED(fault)) return fault;
        Record& record = TheRecord();
        std::unique_lock<std::mutex> lock(record.mutex);
        *state = state_;
        if (state_ != State_Paused) return S_OK;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        const auto cued = pausedAt_ + std::chrono::milliseconds(record.setup.cueMs);
        auto ready = [&] { return prerolled_ && std::chrono::steady_clock::now() >= cued; };
        while (!ready() && std::chrono::steady_clock::now() < until)
            record.sampleCame.wait_for(lock, std::chrono::milliseconds(2));
        return ready() ? S_OK : VFW_S_STATE_INTERMEDIATE;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override {
        if (clock == nullptr) return E_POINTER;
        *clock = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override {
        const HRESULT fault = Called("EnumPins");
        if (FAILED(fault)) return fault;
        return fwsim::NewPinEnumerator({static_cast<IPin*>(&pin_)}, pins);
    }
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override {
        if (id == nullptr || pin == nullptr) return E_POINTER;
        *pin = nullptr;
        if (std::wcscmp(id, L"DV In") != 0) return VFW_E_NOT_FOUND;
        *pin = common::ComPtr<IPin>::Share(&pin_).Detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override {
        if (info == nullptr) return E_POINTER;
        std::wcsncpy(info->achName, dv_device::kFriendlyName, MAX_FILTER_NAME - 1);
        info->achName[MAX_FILTER_NAME - 1] = 0;
        info->pGraph = graph_;
        if (graph_ != nullptr) graph_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR) override {
        graph_ = graph;  // not held: the graph holds the filter
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    // Records a sample while running or, once, while paused.
    HRESULT Take(IMediaSample& sample) {
        Record& record = TheRecord();
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        std::lock_guard<std::mutex> lock(record.mutex);
        if (record.gone) return VFW_E_NOT_CONNECTED;
        if (state_ == State_Stopped) return VFW_E_WRONG_STATE;
        BYTE* bytes = nullptr;
        if (FAILED(sample.GetPointer(&bytes))) return E_POINTER;
        dv_device::Sample taken;
        taken.size = static_cast<uint32_t>(sample.GetActualDataLength());
        REFERENCE_TIME start = 0, stop = 0;
        taken.hasTimes = SUCCEEDED(sample.GetTime(&start, &stop)) ? 1 : 0;
        taken.start = start;
        taken.stop = stop;
        taken.hash = Fnv(bytes, taken.size);
        taken.arrivalTicks = now.QuadPart;
        if (record.samples.size() < kMostSamplesKept) record.samples.push_back(taken);
        record.lastSample.assign(bytes, bytes + taken.size);
        prerolled_ = true;
        record.sampleCame.notify_all();
        return S_OK;
    }

    // The device leaves the bus.
    void GoAway() {
        {
            Record& record = TheRecord();
            std::lock_guard<std::mutex> lock(record.mutex);
            record.gone = true;
        }
        common::ComPtr<IMediaEventSink> events;
        if (graph_ != nullptr &&
            SUCCEEDED(graph_->QueryInterface(IID_IMediaEventSink, events.OutVoid())))
            events->Notify(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(this), 0);
    }

private:
    HRESULT ChangeTo(FILTER_STATE state, const char* name) {
        const HRESULT fault = Called(state == State_Stopped  ? "Stop"
                                     : state == State_Paused ? "Pause"
                                                             : "Run");
        if (FAILED(fault)) return fault;
        Record& record = TheRecord();
        std::lock_guard<std::mutex> lock(record.mutex);
        if (state_ == State_Stopped && state == State_Paused) {
            prerolled_ = false;
            pausedAt_ = std::chrono::steady_clock::now();
        }
        state_ = state;
        if (!record.states.empty()) record.states += ' ';
        record.states += name;
        return state == State_Paused && !prerolled_ ? S_FALSE : S_OK;
    }

    std::atomic<ULONG> references_{1};
    InputPin pin_;
    IFilterGraph* graph_ = nullptr;
    FILTER_STATE state_ = State_Stopped;              // guarded by the record's mutex
    bool prerolled_ = false;                          // the same
    std::chrono::steady_clock::time_point pausedAt_;  // the same
};

std::atomic<DeviceFilter*> g_latest{nullptr};

HRESULT InputPin::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPin) {
        *object = static_cast<IPin*>(this);
    } else if (iid == IID_IMemInputPin) {
        *object = static_cast<IMemInputPin*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG InputPin::AddRef() { return filter_.AddRef(); }
ULONG InputPin::Release() { return filter_.Release(); }

HRESULT InputPin::QueryPinInfo(PIN_INFO* info) {
    if (info == nullptr) return E_POINTER;
    info->pFilter = &filter_;
    filter_.AddRef();
    info->dir = PINDIR_INPUT;
    std::wcscpy(info->achName, L"DV In");
    return S_OK;
}

HRESULT InputPin::Receive(IMediaSample* sample) {
    if (sample == nullptr) return E_POINTER;
    const HRESULT fault = Called("Receive");
    if (FAILED(fault)) return fault;
    return filter_.Take(*sample);
}

class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives as long as the DLL
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        const HRESULT fault = Called("CreateInstance");
        if (FAILED(fault)) return fault;
        auto* filter = new (std::nothrow) DeviceFilter;
        if (filter == nullptr) return E_OUTOFMEMORY;
        g_latest = filter;
        const HRESULT hr = filter->QueryInterface(iid, object);
        filter->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            ++g_objects;
        else
            --g_objects;
        return S_OK;
    }
};

Factory g_factory;

std::wstring ClassKey() {
    wchar_t text[40];
    StringFromGUID2(kDeviceClass, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

bool SetValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG result =
        RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
    return result == ERROR_SUCCESS;
}

}  // namespace

extern "C" {

HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid != kDeviceClass) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, object);
}

HRESULT __stdcall DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }

// The class as an in-process server of this file, and the filter under the video input
// devices, as the system device enumerator lists a 1394 DV device.
HRESULT __stdcall DllRegisterServer() {
    wchar_t path[MAX_PATH];
    if (GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase), path, MAX_PATH) == 0)
        return HRESULT_FROM_WIN32(GetLastError());
    const std::wstring key = ClassKey();
    if (!SetValue(HKEY_CLASSES_ROOT, key, nullptr, dv_device::kFriendlyName) ||
        !SetValue(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr, path) ||
        !SetValue(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel", L"Both"))
        return E_ACCESSDENIED;
    common::ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, mapper.OutVoid());
    if (FAILED(hr)) return hr;
    REGPINTYPES type = {&MEDIATYPE_Interleaved, &MEDIASUBTYPE_dvsd};
    REGFILTERPINS2 pin{};
    pin.nMediaTypes = 1;
    pin.lpMediaType = &type;
    REGFILTER2 filter{};
    filter.dwVersion = 2;
    filter.dwMerit = MERIT_DO_NOT_USE;
    filter.cPins2 = 1;
    filter.rgPins2 = &pin;
    return mapper->RegisterFilter(kDeviceClass, dv_device::kFriendlyName, nullptr,
                                  &CLSID_VideoInputDeviceCategory, dv_device::kFriendlyName,
                                  &filter);
}

HRESULT __stdcall DllUnregisterServer() { return S_OK; }

void __cdecl TestDvDevice_Setup(const dv_device::Setup* setup) {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.setup = setup != nullptr ? *setup : dv_device::Setup{};
    record.samples.clear();
    record.lastSample.clear();
    record.states.clear();
    record.calls.clear();
    record.gone = false;
}

int32_t __cdecl TestDvDevice_Samples(dv_device::Sample* samples, int32_t most) {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    const int32_t count = static_cast<int32_t>(record.samples.size());
    for (int32_t i = 0; i < count && i < most; ++i) samples[i] = record.samples[size_t(i)];
    return count;
}

int32_t __cdecl TestDvDevice_LastSample(uint8_t* bytes, int32_t size) {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    const size_t copied = std::min(record.lastSample.size(), size_t(size));
    if (copied != 0) std::memcpy(bytes, record.lastSample.data(), copied);
    return static_cast<int32_t>(record.lastSample.size());
}

int32_t __cdecl TestDvDevice_States(char* text, int32_t size) {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    if (size <= 0) return static_cast<int32_t>(record.states.size());
    const size_t copied = std::min(record.states.size(), size_t(size - 1));
    std::memcpy(text, record.states.data(), copied);
    text[copied] = 0;
    return static_cast<int32_t>(record.states.size());
}

int32_t __cdecl TestDvDevice_LiveFilters() { return g_liveFilters.load(); }

void __cdecl TestDvDevice_GoAway() {
    DeviceFilter* filter = g_latest.load();
    if (filter != nullptr && g_liveFilters.load() > 0) filter->GoAway();
}

int32_t __cdecl TestDvDevice_Calls(const char* call) {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    const auto found = record.calls.find(call);
    return found == record.calls.end() ? 0 : found->second;
}

}  // extern "C"
