vp_pure_library(dv25 ${CMAKE_CURRENT_LIST_DIR}/dv25_placeholder.cpp)
