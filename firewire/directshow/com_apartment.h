// COM on the calling thread for as long as the owner lives: entered as multithreaded, or
// left as the thread's owner set it up when it had already chosen another apartment.
#pragma once

#include <objbase.h>

namespace fwsim {

class ComApartment {
public:
    ComApartment() : status_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(status_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // S_OK or S_FALSE when this owner entered COM, RPC_E_CHANGED_MODE when the thread was
    // already in a single-threaded apartment (COM works there too), or the failure.
    HRESULT status() const { return status_; }
    bool usable() const { return SUCCEEDED(status_) || status_ == RPC_E_CHANGED_MODE; }

private:
    const HRESULT status_;
};

}  // namespace fwsim
