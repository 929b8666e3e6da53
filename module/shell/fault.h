// The exception that carries a failure code out of a step to the step's own end.
#pragma once

#include <cstdint>

namespace FireWire {

struct FireWireFault {
    int32_t code;
};

}  // namespace FireWire
