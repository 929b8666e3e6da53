// The texts the dialog and the no-device message show, from the module's string table. Each
// look-up gives its text by value, so no later look-up can overwrite a text still in use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interface/host_interface.h"

// Room for a text of the string table (at most 511 characters) and for what the host library
// writes for an indexed list entry (a length byte, 255 characters and a NUL).
constexpr size_t kTextBufferBytes = 512;
static_assert(kTextBufferBytes >= host_api::kIndexedStringBufferBytes);

struct MessageText {
    char bytes[kTextBufferBytes] = {};
    const char* c_str() const { return bytes; }
};

// The host writes a length byte, the text and a NUL; the text is used from the second byte.
struct ListText {
    unsigned char bytes[kTextBufferBytes] = {};
    const char* c_str() const { return reinterpret_cast<const char*>(bytes + 1); }
};

// The text of a string id, or of a Windows message id above the string range.
MessageText LoadMessageText(int32_t id);

// Entry `index` (from 1) of indexed list `listId` as the host library resolves it; the empty
// text when the host writes nothing.
ListText LoadListText(int32_t listId, int32_t index);
