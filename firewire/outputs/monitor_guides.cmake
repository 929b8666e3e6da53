# The monitor window's guides (safe areas and the legal-range check): platform-free, tested
# natively, linked into FireWire.dll on Win32.
vp_pure_library(monitor_guides ${CMAKE_CURRENT_LIST_DIR}/monitor_guides.cpp)
