// The interfaces a DirectShow filter object answers for with itself: IBaseFilter and the
// interfaces it derives from.
#pragma once

#include <dshow.h>

namespace fwsim {

inline bool IsFilterInterface(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter ||
           iid == IID_IBaseFilter;
}

}  // namespace fwsim
