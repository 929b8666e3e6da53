# The host's preferences file format, platform-free: part of the host library on Win32, fuzzed
# natively by fuzz/fuzz_preferences.cpp.
vp_pure_library(preferences_format
  ${CMAKE_CURRENT_LIST_DIR}/json_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preferences_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preferences_merge.cpp)
