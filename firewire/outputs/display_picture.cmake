# The display output's placement and scaling of a frame: platform-free, tested natively,
# linked into FireWire.dll on Win32.
vp_pure_library(display_picture ${CMAKE_CURRENT_LIST_DIR}/display_picture.cpp)
