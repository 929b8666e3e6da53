/*
 * Implements a push source's output pin, which offers exactly one media type and sends samples
 * downstream through an agreed allocator. Connect settles type and allocator, Activate commits the
 * buffers, Deliver fills and passes on one sample at a time, and Deactivate releases the buffers
 * again. The pin uses its filter's reference count and its lock. Connections change only while the
 * filter is stopped, and Deliver, which takes no lock, depends on that.
 */
#include "firewire/directshow/output_pin.h"

#include <cstring>
#include <utility>

#include "firewire/directshow/enumerators.h"
#include "firewire/directshow/push_source.h"

namespace fwsim {

namespace {

// Two buffers: one the device may still hold while the next is filled.
constexpr long kBuffers = 2;

// A GUID_NULL in the asked type is a wildcard, as DirectShow allows partial types in Connect. The
// format bytes are not compared.
bool Fits(const AM_MEDIA_TYPE& asked, const AM_MEDIA_TYPE& offered) {
    if (asked.majortype != GUID_NULL && asked.majortype != offered.majortype) return false;
    if (asked.subtype != GUID_NULL && asked.subtype != offered.subtype) return false;
    if (asked.formattype != GUID_NULL && asked.formattype != offered.formattype) return false;
    return true;
}

HRESULT CopyText(const std::wstring& text, LPWSTR* copy) {
    // One extra character for the terminator; the receiver frees the text with CoTaskMemFree.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*copy, text.c_str(), bytes);
    return S_OK;
}

}  // namespace

OutputPin::OutputPin(PushSource& filter, std::wstring name, MediaType offered)
    : filter_(filter), name_(std::move(name)), offered_(std::move(offered)) {}

HRESULT OutputPin::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPin) {
        *object = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The pin has no count of its own, so a reference to the pin keeps the whole filter alive.
ULONG OutputPin::AddRef() { return filter_.AddRef(); }
ULONG OutputPin::Release() { return filter_.Release(); }

HRESULT OutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (receivePin == nullptr) return E_POINTER;
    // The receiving pin may call back into this one on the same thread during the connection,
    // which a plain mutex would deadlock on.
    std::lock_guard<std::recursive_mutex> lock(filter_.mutex());
    if (connected_) return VFW_E_ALREADY_CONNECTED;
    if (!filter_.stopped()) return VFW_E_NOT_STOPPED;
    if (type != nullptr && !Fits(*type, offered_.get())) return VFW_E_TYPE_NOT_ACCEPTED;
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    HRESULT hr = receivePin->QueryDirection(&direction);
    if (FAILED(hr)) return hr;
    if (direction != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    // The full offered type is sent even if the caller named only part of it, so the receiver sees
    // a complete format block.
    hr = receivePin->ReceiveConnection(this, &offered_.get());
    if (FAILED(hr)) return hr;
    common::ComPtr<IMemInputPin> input;
    common::ComPtr<IMemAllocator> allocator;
    hr = receivePin->QueryInterface(IID_IMemInputPin, input.OutVoid());
    if (SUCCEEDED(hr)) hr = AgreeAllocator(*input.get(), allocator);
    if (FAILED(hr)) {
        // The receiver has already accepted the connection by now, so it has to be told to drop
        // it.
        receivePin->Disconnect();
        return hr;
    }
    // The members are set only when everything is agreed, so a failed attempt leaves the pin
    // unconnected.
    connected_ = common::ComPtr<IPin>::Share(receivePin);
    input_ = std::move(input);
    allocator_ = std::move(allocator);
    return S_OK;
}

HRESULT OutputPin::AgreeAllocator(IMemInputPin& input,
                                  common::ComPtr<IMemAllocator>& allocator) const {
    ALLOCATOR_PROPERTIES wanted{};
    // The structure starts zeroed, so if the call is not implemented the pin's own minimums apply:
    // for NTSC DV, 2 buffers of 120000 bytes, alignment 1 and no prefix.
    input.GetAllocatorRequirements(&wanted);  // E_NOTIMPL is the usual answer
    ALLOCATOR_PROPERTIES asked{};
    asked.cBuffers = wanted.cBuffers > kBuffers ? wanted.cBuffers : kBuffers;
    const long sampleBytes = static_cast<long>(offered_.get().lSampleSize);
    asked.cbBuffer = wanted.cbBuffer > sampleBytes ? wanted.cbBuffer : sampleBytes;
    asked.cbAlign = wanted.cbAlign > 1 ? wanted.cbAlign : 1;
    asked.cbPrefix = wanted.cbPrefix;
    // The receiver's allocator is preferred, which lets a device supply its own buffers; the
    // standard memory allocator is the fallback.
    HRESULT hr = input.GetAllocator(allocator.Out());
    if (FAILED(hr)) {
        hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IMemAllocator, allocator.OutVoid());
        if (FAILED(hr)) return hr;
    }
    ALLOCATOR_PROPERTIES actual{};
    hr = allocator->SetProperties(&asked, &actual);
    if (FAILED(hr)) return hr;
    // SetProperties may succeed with less than was asked, and a buffer smaller than one frame is
    // of no use here.
    if (actual.cbBuffer < sampleBytes) return VFW_E_SIZENOTSET;
    // FALSE tells the receiver that the samples are not read-only.
    return input.NotifyAllocator(allocator.get(), FALSE);
}

// Connections start from the output side, through Connect, so this pin does not receive any.
HRESULT OutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT OutputPin::Disconnect() {
    std::lock_guard<std::recursive_mutex> lock(filter_.mutex());
    if (!filter_.stopped()) return VFW_E_NOT_STOPPED;
    if (!connected_) return S_FALSE;
    connected_.Reset();
    input_.Reset();
    allocator_.Reset();
    return S_OK;
}

HRESULT OutputPin::ConnectedTo(IPin** pin) {
    if (pin == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(filter_.mutex());
    *pin = common::ComPtr<IPin>(connected_).Detach();
    // The caller gets a reference of its own to release, or null when nothing is connected.
    return *pin == nullptr ? VFW_E_NOT_CONNECTED : S_OK;
}

HRESULT OutputPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(filter_.mutex());
    if (!connected_) {
        // A zeroed structure lets the caller free it without harm even after the error.
        std::memset(type, 0, sizeof(*type));
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(*type, offered_.get());
}

HRESULT OutputPin::QueryPinInfo(PIN_INFO* info) {
    if (info == nullptr) return E_POINTER;
    info->pFilter = &filter_;
    // PIN_INFO carries a counted filter pointer, which the caller must release.
    filter_.AddRef();
    info->dir = PINDIR_OUTPUT;
    // Longer names are cut so that the terminator still fits in the fixed array.
    const size_t length = name_.size() < MAX_PIN_NAME - 1 ? name_.size() : MAX_PIN_NAME - 1;
    std::memcpy(info->achName, name_.c_str(), length * sizeof(wchar_t));
    info->achName[length] = 0;
    return S_OK;
}

HRESULT OutputPin::QueryDirection(PIN_DIRECTION* direction) {
    if (direction == nullptr) return E_POINTER;
    *direction = PINDIR_OUTPUT;
    return S_OK;
}

HRESULT OutputPin::QueryId(LPWSTR* id) {
    if (id == nullptr) return E_POINTER;
    return CopyText(name_, id);
}

// Unlike Connect, this allows no wildcards: all three GUIDs must equal those offered.
HRESULT OutputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (type == nullptr) return E_POINTER;
    const AM_MEDIA_TYPE& offered = offered_.get();
    return type->majortype == offered.majortype && type->subtype == offered.subtype &&
                   type->formattype == offered.formattype
               ? S_OK
               : S_FALSE;
}

HRESULT OutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    return NewMediaTypeEnumerator({offered_}, types);
}

HRESULT OutputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
// End of stream and flushing travel downstream into input pins, so an output pin answers them as
// unexpected.
HRESULT OutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT OutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT OutputPin::EndFlush() { return E_UNEXPECTED; }
HRESULT OutputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

// An unconnected pin has no allocator and reports success, so it does not keep the filter from
// starting.
HRESULT OutputPin::Activate() { return allocator_ ? allocator_->Commit() : S_OK; }

void OutputPin::Deactivate() {
    // Decommitting makes a GetBuffer call that is waiting for a free buffer return with an error,
    // which frees a thread blocked in Deliver.
    if (allocator_) allocator_->Decommit();
}

HRESULT OutputPin::Deliver(const uint8_t* bytes, size_t size, REFERENCE_TIME start,
                           REFERENCE_TIME stop) {
    // With nothing connected the frame is dropped and counted as delivered.
    if (!allocator_ || !input_) return S_OK;
    common::ComPtr<IMediaSample> sample;
    // Waits while the receiver still holds all the buffers, which paces the sender.
    HRESULT hr = allocator_->GetBuffer(sample.Out(), &start, &stop, 0);
    if (FAILED(hr)) return hr;
    BYTE* buffer = nullptr;
    hr = sample->GetPointer(&buffer);
    if (FAILED(hr)) return hr;
    if (static_cast<size_t>(sample->GetSize()) < size) return VFW_E_BUFFER_OVERFLOW;
    std::memcpy(buffer, bytes, size);
    // The buffer may be larger than the frame, so the receiver is told how much of it is real
    // data.
    sample->SetActualDataLength(static_cast<long>(size));
    sample->SetTime(&start, &stop);
    // DV and RGB frames each decode alone, so every sample is a valid starting point.
    sample->SetSyncPoint(TRUE);
    // The receiver's answer goes back unchanged, so the caller sees a refusal as it came.
    return input_->Receive(sample.get());
}

}  // namespace fwsim
