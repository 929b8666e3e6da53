// The test variants of the library are built from these sources with one of the compile
// definitions below; the ordinary library has none of them.
#pragma once

#ifndef FWSIM_VARIANT_NAME
#define FWSIM_VARIANT_NAME ""
#endif

namespace fwsim::variant {

constexpr char kName[] = FWSIM_VARIANT_NAME;

#ifdef FWSIM_INITIALIZE_FAILS
constexpr bool kInitializeFails = true;  // no output graph can ever be built
#else
constexpr bool kInitializeFails = false;
#endif

#ifdef FWSIM_STATE_LOW_WORD_ZERO
constexpr bool kStateFailsLowWordZero = true;  // every state change fails with kLowWordZero
#else
constexpr bool kStateFailsLowWordZero = false;
#endif

#ifdef FWSIM_SHOW_LOW_WORD_ZERO
constexpr bool kShowFailsLowWordZero = true;  // every frame is refused with kLowWordZero
#else
constexpr bool kShowFailsLowWordZero = false;
#endif

#ifdef FWSIM_STANDARD_UNTOUCHED
constexpr bool kStandardUntouched = true;  // the isNtsc byte is never written
#else
constexpr bool kStandardUntouched = false;
#endif

#ifdef FWSIM_GRAPH_ACTIVE_256
constexpr bool kGraphActiveIs256 = true;  // "active" comes back as 256: low byte 0
#else
constexpr bool kGraphActiveIs256 = false;
#endif

#ifdef FWSIM_PAUSE_FAILS
constexpr bool kPauseFails = true;  // a built graph refuses the paused state
#else
constexpr bool kPauseFails = false;
#endif

}  // namespace fwsim::variant
