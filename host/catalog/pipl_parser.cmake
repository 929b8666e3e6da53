# The host's reader of registration resources, compiled with the fuzzer's coverage
# instrumentation for fuzz/fuzz_pipl.cpp. Included after the fuzz targets exist, since it links
# the reader into its target. In the Win32 tree the same sources are part of the host library.
if(TARGET fuzz_pipl)
  add_library(pipl_parser_fuzz STATIC
    ${CMAKE_CURRENT_LIST_DIR}/pipl_parser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/enabling_rule.cpp)
  target_include_directories(pipl_parser_fuzz PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(pipl_parser_fuzz PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1)
  target_link_libraries(fuzz_pipl PRIVATE pipl_parser_fuzz)
endif()
