// The texts the dialog and the no-device message show, from the module's string table.
#pragma once

#include <cstdint>

// The text of a string id, or of a Windows message id above the string range. The text lives
// in one buffer that the next call overwrites.
const char* LoadMessageText(int32_t id);

// Entry `index` (from 1) of indexed list `listId` as the host library resolves it, in a
// buffer of its own that the next call overwrites.
const char* LoadListText(int32_t listId, int32_t index);
