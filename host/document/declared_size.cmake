# The host's reader of the size a JPEG or TIFF file declares, platform-free: part of the host
# library on Win32, fuzzed natively by fuzz/fuzz_declared_size.cpp.
vp_pure_library(declared_size ${CMAKE_CURRENT_LIST_DIR}/declared_size.cpp)
