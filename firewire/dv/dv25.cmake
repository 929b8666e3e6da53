# The DV25 encoder of the device library: platform-free, tested
# natively, linked into FireWire.dll on Win32.
vp_pure_library(dv25
  ${CMAKE_CURRENT_LIST_DIR}/bit_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/block_transform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dif_blocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dv25_encoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/colour_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/macroblock_sampling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parallel_encode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quantisation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/segment_packing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/segment_rate_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_segment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vlc.cpp)
