// What one host changed in its registry since it read the preferences file, applied to the
// file as it is now, which other hosts and the command line may have changed meanwhile. An
// item the host put or changed replaces the file's; an item or a descriptor it removed goes;
// whatever it left as it read it stays as the file has it now.
#pragma once

#include <vector>

#include "host/registry/preferences_format.h"

namespace stand_in::preferences {

// `read`: the persistent descriptors as the host read them; `current`: as they are now;
// `file`: the file's entries now. Gives what the file should hold.
std::vector<Entry> ApplyChanges(const std::vector<Entry>& read, const std::vector<Entry>& current,
                                std::vector<Entry> file);

}  // namespace stand_in::preferences
