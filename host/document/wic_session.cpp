#include "host/document/wic_session.h"

#include <cstdio>

namespace stand_in {

WicSession::WicSession() {
    // The multithreaded apartment needs no window: a single-threaded one makes a hidden
    // window for its messages, and under Wine the first window of a program that has none
    // waits on the desktop process, which a test program without a display must never do.
    // A thread that already chose the other model keeps it; the factory works in either.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    uninitialize_ = SUCCEEDED(init);
    const HRESULT created = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IWICImagingFactory, factory_.ReceiveVoid());
    if (FAILED(created))
        error_ =
            "the Windows Imaging Component could not be started (" + DescribeHresult(created) + ")";
}

WicSession::~WicSession() {
    // The factory must go before COM does.
    factory_.Reset();
    if (uninitialize_) CoUninitialize();
}

std::string DescribeHresult(HRESULT code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    std::string text = hex;
    char* message = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<char*>(&message), 0, nullptr);
    if (length > 0 && message) {
        std::string body(message, length);
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == '.'))
            body.pop_back();
        if (!body.empty()) text += ": " + body;
    }
    if (message) LocalFree(message);
    return text;
}

}  // namespace stand_in
