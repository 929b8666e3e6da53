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

# The native checking flags: AddressSanitizer and UndefinedBehaviorSanitizer, stopping at the
# first report. The fuzz builds add libFuzzer's coverage instrumentation to the same flags.
set(VP_SANITIZERS address,undefined)
set(VP_SANITIZER_COMPILE_FLAGS -fno-sanitize-recover=all -fno-omit-frame-pointer -g)

# Makes `target` a sanitized native target, the one place the sanitizer flags are written:
#   san           a library for the unit tests; whatever links it is compiled and linked
#                 under the same sanitizers
#   fuzz_library  code under a fuzzer, with libFuzzer's coverage instrumentation as well
#   fuzzer        a libFuzzer program
#   thread        a library under ThreadSanitizer instead (it cannot share a program with
#                 AddressSanitizer); whatever links it is built under it too
function(vp_sanitized target kind)
  set(sanitizers ${VP_SANITIZERS})
  set(scope PRIVATE)
  if(kind STREQUAL "san")
    set(scope PUBLIC)
  elseif(kind STREQUAL "thread")
    set(sanitizers thread)
    set(scope PUBLIC)
  elseif(kind STREQUAL "fuzz_library")
    set(sanitizers fuzzer-no-link,${VP_SANITIZERS})
  elseif(kind STREQUAL "fuzzer")
    set(sanitizers fuzzer,${VP_SANITIZERS})
  else()
    message(FATAL_ERROR "vp_sanitized: unknown kind '${kind}'")
  endif()
  target_compile_options(${target} ${scope} -fsanitize=${sanitizers} ${VP_SANITIZER_COMPILE_FLAGS})
  if(scope STREQUAL "PUBLIC")
    target_link_options(${target} PUBLIC -fsanitize=${sanitizers})
  else()
    # Fuzzing wants many executions more than the optimiser's last few per cent.
    target_compile_options(${target} PRIVATE -O1)
  endif()
  if(kind STREQUAL "fuzzer")
    target_link_options(${target} PRIVATE -fsanitize=${sanitizers})
  endif()
endfunction()

# A platform-free library: its headers are included from the project root. On Win32 it is one
# static library. Natively it has three variants, each built only when something links it:
# `name` optimised for the benchmarks, `name_san` under the sanitizers for the unit tests, and
# `name_fuzz` with the fuzzer's coverage instrumentation as well, for the fuzz targets (linked
# only as the sanitized builds, its code would be invisible to libFuzzer, which would then
# mutate blindly).
function(vp_pure_library name)
  set(targets ${name})
  if(NOT WIN32)
    list(APPEND targets ${name}_san ${name}_fuzz)
  endif()
  foreach(target ${targets})
    if(WIN32)
      add_library(${target} STATIC ${ARGN})
    else()
      add_library(${target} STATIC EXCLUDE_FROM_ALL ${ARGN})
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    vp_frame_math_flags(${target})
  endforeach()
  if(NOT WIN32)
    target_compile_options(${name} PRIVATE -O2)
    vp_sanitized(${name}_san san)
    vp_sanitized(${name}_fuzz fuzz_library)
  endif()
endfunction()
