/*
 * Two functions with C linkage and empty bodies that ignore their arguments.
 */
#include <cstdint>
extern "C" __cdecl void ENTRYPOINT1(int16_t, void*, intptr_t*, int16_t*) {}
extern "C" __cdecl void ENTRYPOINT2(int16_t, void*, intptr_t*, int16_t*) {}
