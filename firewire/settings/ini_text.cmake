# FireWire.ini's text taken apart into sections and keys: platform-free, tested and fuzzed
# natively, linked into FireWire.dll on Win32.
vp_pure_library(ini_text ${CMAKE_CURRENT_LIST_DIR}/ini_text.cpp)
