// The host's property service: the document's pixel aspect ratio ("pxsf" under the host's
// signature "QXVT", index 0) as 16.16. Every other property is unknown here.
#pragma once

#include "interface/host_interface.h"

namespace stand_in {

const host_api::PropertyProcs& PropertyService();

}  // namespace stand_in
