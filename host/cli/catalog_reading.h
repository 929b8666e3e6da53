// The catalogue of export commands as the host reads it at start: the modules in the plug-ins
// folder, named in the chosen language, with each skipped module told to the user.
#pragma once

#include "host/catalog/catalog.h"
#include "host/cli/line_sink.h"
#include "host/cli/options.h"

namespace command_line {

// Notices ("notice: ...") and skipped modules ("skipped: ...") go to `lines`.
stand_in::Catalog ReadCatalog(const Options& options, const LineSink& lines = PrintLine);

}  // namespace command_line
