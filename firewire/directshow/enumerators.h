// The enumerators a filter and a pin hand out: IEnumPins over the filter's pins and
// IEnumMediaTypes over a pin's types, each with its own place and a snapshot of the list.
#pragma once

#include <dshow.h>

#include <vector>

#include "firewire/directshow/media_type.h"

namespace fwsim {

// The enumerator holds a reference to each pin.
HRESULT NewPinEnumerator(const std::vector<IPin*>& pins, IEnumPins** enumerator);
HRESULT NewMediaTypeEnumerator(const std::vector<MediaType>& types, IEnumMediaTypes** enumerator);

}  // namespace fwsim
