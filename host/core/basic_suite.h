// The host's basic suite: hands out the descriptor registry suite (version 1) and the action
// descriptor suite (version 2), and refuses every other name or version.
#pragma once

#include "interface/host_interface.h"

namespace stand_in {

const host_api::BasicSuite& BasicSuiteTable();

}  // namespace stand_in
