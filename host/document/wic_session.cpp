#include "host/document/wic_session.h"

#include "common/system_message.h"

namespace stand_in {

WicSession::WicSession() {
    // The multithreaded apartment needs no window: a single-threaded one makes a hidden
    // window for its messages, and under Wine the first window of a program that has none
    // waits on the desktop process, which a test program without a display must never do.
    // A thread that already chose the other model keeps it; the factory works in either.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    uninitialize_ = SUCCEEDED(init);
    const HRESULT created = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IWICImagingFactory, factory_.OutVoid());
    if (FAILED(created))
        error_ = "the Windows Imaging Component could not be started (" +
                 common::DescribeSystemError(uint32_t(created)) + ")";
}

WicSession::~WicSession() {
    // The factory must go before COM does.
    factory_.Reset();
    if (uninitialize_) CoUninitialize();
}

}  // namespace stand_in
