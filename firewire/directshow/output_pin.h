// An output pin of the push source: offers one media type, connects to a downstream input pin
// that takes it through that pin's IMemInputPin and an allocator agreed with it, and delivers
// whole samples with their times. Its references are the filter's: a pin lives as long as the
// filter that owns it.
#pragma once

#include <dshow.h>

#include <string>

#include "common/com_ptr.h"
#include "firewire/directshow/media_type.h"

namespace fwsim {

class PushSource;

class OutputPin : public IPin {
public:
    OutputPin(PushSource& filter, std::wstring name, MediaType offered);
    virtual ~OutputPin() = default;
    OutputPin(const OutputPin&) = delete;
    OutputPin& operator=(const OutputPin&) = delete;

    // IUnknown, through the filter.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPin.
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector,
                                                const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                         double rate) override;

    // Called by the filter with its lock held, as it leaves or enters the stopped state.
    HRESULT Activate();
    void Deactivate();

    // Delivers `bytes` as one sample from start to stop; the streaming thread's call, made
    // while the pin is active. S_OK when the pin is not connected.
    HRESULT Deliver(const uint8_t* bytes, size_t size, REFERENCE_TIME start, REFERENCE_TIME stop);

    bool connected() const { return static_cast<bool>(connected_); }

private:
    HRESULT AgreeAllocator(IMemInputPin& input, common::ComPtr<IMemAllocator>& allocator) const;

    PushSource& filter_;
    const std::wstring name_;
    const MediaType offered_;
    common::ComPtr<IPin> connected_;
    common::ComPtr<IMemInputPin> input_;
    common::ComPtr<IMemAllocator> allocator_;
};

}  // namespace fwsim
