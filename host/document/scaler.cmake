# The stand-in host's scaled reads, platform-free, for the native unit tests and benchmarks.
vp_pure_library(document_scaler
  ${CMAKE_CURRENT_LIST_DIR}/scale_axis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scaler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scaler_reference.cpp)
