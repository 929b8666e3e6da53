# The host's reader of registration resources and the enabling rules they hold, platform-free:
# part of the host library on Win32, fuzzed natively by fuzz/fuzz_pipl.cpp.
vp_pure_library(pipl_parser
  ${CMAKE_CURRENT_LIST_DIR}/enabling_rule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipl_parser.cpp)
