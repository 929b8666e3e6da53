# The host's preferences file format, platform-free: part of the host library on Win32, fuzzed
# natively by fuzz/fuzz_preferences.cpp. The JSON reader is Debian's header-only nlohmann-json,
# seen through a folder that holds its headers alone: the cross build must not search the
# system's own /usr/include.
find_path(VP_NLOHMANN_JSON_ROOT nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
  NO_DEFAULT_PATH)
if(NOT VP_NLOHMANN_JSON_ROOT)
  message(FATAL_ERROR "nlohmann/json.hpp is missing (Debian package nlohmann-json3-dev)")
endif()
set(vp_json_include ${CMAKE_BINARY_DIR}/third_party-include)
file(MAKE_DIRECTORY ${vp_json_include})
if(NOT EXISTS ${vp_json_include}/nlohmann)
  file(CREATE_LINK ${VP_NLOHMANN_JSON_ROOT}/nlohmann ${vp_json_include}/nlohmann SYMBOLIC)
endif()

vp_pure_library(preferences_format
  ${CMAKE_CURRENT_LIST_DIR}/preferences_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preferences_merge.cpp)
foreach(target preferences_format preferences_format_san preferences_format_fuzz)
  if(TARGET ${target})
    target_include_directories(${target} SYSTEM PRIVATE ${vp_json_include})
  endif()
endforeach()
