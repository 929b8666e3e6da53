# What a DV device's format says and what the interleaved DV type carries: platform-free,
# tested natively, linked into FireWire.dll and the tests' DV device on Win32.
vp_pure_library(dv_format ${CMAKE_CURRENT_LIST_DIR}/dv_format.cpp)
