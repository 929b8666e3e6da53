// Limits and codes shared by the host's services.
#pragma once

#include <cstdint>

namespace stand_in {

// The host hands out no single block larger than this, as a machine with bounded memory would
// not; larger requests fail with the out-of-memory code.
constexpr int32_t kLargestAllocation = 256 * 1024 * 1024;

constexpr int16_t kHostResultRefused = -1;  // an unknown handle, suite, property, port or string

}  // namespace stand_in
