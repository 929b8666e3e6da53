# When a followed file's save is ready to open: platform-free, part of the command line on
# Win32 and tested natively.
vp_pure_library(save_settling ${CMAKE_CURRENT_LIST_DIR}/save_settling.cpp)
