# The stand-in host's scaled reads, platform-free: part of the host library on Win32, tested
# and measured natively.
vp_pure_library(document_scaler
  ${CMAKE_CURRENT_LIST_DIR}/scale_axis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scaler.cpp)
