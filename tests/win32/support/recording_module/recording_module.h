// A small export module for the host's own tests: it records every call the host makes,
// answers each selector as the test scripts it, and can run a test's probe inside the call,
// where the host's services are live. Its string table feeds the PLUGIN.dll look-up tests.
#pragma once

#include <cstdint>

#include "interface/host_interface.h"

namespace recording_module {

constexpr wchar_t kFileName[] = L"RecordingModule.iwe";

struct RecordedCall {
    int entryPoint;  // 1 or 2
    int16_t selector;
    intptr_t dataOnEntry;             // the data word's value when the call came in
    int16_t resultOnEntry;            // the host result when the call came in
    host_api::RequestRect requested;  // the requested rectangle on entry (export calls)
    int16_t rows;
    int16_t columns;
    HWND ownerWindow;  // the host window from the platform data
    uint8_t hasBasicSuite;
};

// What the module does with a selector: the result it writes, and for Start and Continue
// whether it empties the requested rectangle. A Start with `continuesBeforeEmpty` n > 0
// leaves it to the n-th Continue of the command to empty it.
struct Reply {
    int16_t result;
    uint8_t emptiesRect;
    int32_t continuesBeforeEmpty;
};

// Runs inside the entry point, before the module answers.
using Probe = void(HOSTAPI*)(int16_t selector, void* paramBlock, void* context);

// A data word of 0 becomes this value plus the entry point number, so a test can tell the
// entry points' words apart and see the host keep them.
constexpr intptr_t kDataWordMark = 0x5A000000;

using ResetFn = void(HOSTAPI*)(void);
using SetReplyFn = void(HOSTAPI*)(int16_t selector, const Reply* reply);
using SetProbeFn = void(HOSTAPI*)(Probe probe, void* context);
using CallCountFn = int32_t(HOSTAPI*)(void);
using GetCallFn = int32_t(HOSTAPI*)(int32_t index, RecordedCall* call);

// String table of the module, for the look-up tests.
constexpr int32_t kPlainKey = 100;       // "$$$/Test/Plain=Plain default"
constexpr int32_t kTranslatedKey = 101;  // "$$$/Test/Translated=English text"
constexpr int32_t kNotAKey = 102;        // "Not a key=with an equals sign"
constexpr int32_t kAccented = 103;       // "$$$/Test/Accented=Grüße €uro Ω" (Ω not in 1252)
constexpr int32_t kExactly255 = 104;     // a key whose default has 255 characters
constexpr int32_t kLongDefault = 105;    // a key whose default has 300 characters
constexpr int32_t kListFirst = 200;      // a list of three: "One", "Two", "Three"
constexpr int32_t kMissingString = 150;  // no such string
constexpr int kLongDefaultLength = 300;

}  // namespace recording_module
