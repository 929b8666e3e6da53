# The host's preferences file format, built natively (sanitized) for its fuzz target. In the
# Win32 tree the same sources are part of the host library.
vp_pure_library(preferences_format
  ${CMAKE_CURRENT_LIST_DIR}/json_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preferences_format.cpp)
