// The host's channel-port service: reads one channel of the current document, cropped and
// scaled as the request asks, into the module's memory.
#pragma once

#include "interface/host_interface.h"

namespace stand_in {

const host_api::ChannelPortProcs& ChannelPortService();

}  // namespace stand_in
