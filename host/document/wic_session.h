// COM for the calling thread and the Windows Imaging Component's factory, for as long as a
// document is read or an image written.
#pragma once

#include <wincodec.h>
#include <windows.h>

#include <string>

#include "common/com_ptr.h"

namespace stand_in {

class WicSession {
public:
    WicSession();
    ~WicSession();
    WicSession(const WicSession&) = delete;
    WicSession& operator=(const WicSession&) = delete;

    // Null when the component could not be started; error() then says why.
    IWICImagingFactory* factory() const { return factory_.get(); }
    const std::string& error() const { return error_; }

private:
    bool uninitialize_ = false;  // this session initialised COM on the thread
    common::ComPtr<IWICImagingFactory> factory_;
    std::string error_;
};

}  // namespace stand_in
