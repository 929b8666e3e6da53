# Build rules shared by every target.

# Frame math must be IEEE double, rounded per operation: SSE2 instead of x87 extended
# precision, and no fused multiply-add.
function(vp_frame_math_flags target)
  if(WIN32)
    target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse -ffp-contract=off)
  else()
    target_compile_options(${target} PRIVATE -ffp-contract=off)
  endif()
endfunction()

# Every Win32 binary links statically, so nothing imports libwinpthread or the mingw runtime.
function(vp_win32_binary target)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  target_compile_options(${target} PRIVATE -Wall -Wextra -msse2 -mfpmath=sse -ffp-contract=off)
endfunction()

# A Win32 test program run through Wine with a timeout. Tests that move the cursor or take
# focus run alone, since any other window could take their input.
function(vp_wine_test name)
  cmake_parse_arguments(ARG "DISPLAY" "TIMEOUT" "COMMAND" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_DISPLAY)
    # Real input goes to whichever window is in front: no other test may open one meanwhile.
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# A platform-free library. On Win32 it is one static library; natively it is built twice,
# `name` optimised for benchmarks and `name_san` with AddressSanitizer and
# UndefinedBehaviorSanitizer for the unit tests and fuzz targets.
function(vp_pure_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  vp_frame_math_flags(${name})
  if(NOT WIN32)
    target_compile_options(${name} PRIVATE -O2 -Wall -Wextra)
    add_library(${name}_san STATIC ${ARGN})
    target_include_directories(${name}_san PUBLIC ${PROJECT_SOURCE_DIR})
    vp_frame_math_flags(${name}_san)
    target_compile_options(${name}_san PUBLIC -fsanitize=address,undefined
                           -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    target_link_options(${name}_san PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()
