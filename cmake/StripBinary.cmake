# Writes a stripped copy of a Win32 binary: cmake -DSTRIP=<strip> -DINPUT=<file> -DOUTPUT=<file>
# -P StripBinary.cmake. strip stamps its output with the current time unless SOURCE_DATE_EPOCH
# says otherwise; the copy keeps the link time of the original instead, so that stripping the
# same binary twice gives the same bytes (the install folder's check relies on that).

cmake_minimum_required(VERSION 3.25)

# Reads the little-endian 32-bit number at `offset` of the file.
function(read_u32 file offset out)
  file(READ ${file} bytes OFFSET ${offset} LIMIT 4 HEX)
  string(LENGTH "${bytes}" digits)
  if(NOT digits EQUAL 8)
    message(FATAL_ERROR "${file} is too short to be a Win32 binary")
  endif()
  set(value 0)
  foreach(at 6 4 2 0)
    string(SUBSTRING "${bytes}" ${at} 2 byte)
    math(EXPR value "(${value} << 8) | 0x${byte}")
  endforeach()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

read_u32(${INPUT} 60 pe_header)  # e_lfanew: where the PE header starts
math(EXPR stamp_at "${pe_header} + 8")  # the COFF header's TimeDateStamp
read_u32(${INPUT} ${stamp_at} stamp)
set(ENV{SOURCE_DATE_EPOCH} ${stamp})
execute_process(COMMAND ${STRIP} --strip-all -o ${OUTPUT} ${INPUT} RESULT_VARIABLE stripped)
if(NOT stripped EQUAL 0)
  message(FATAL_ERROR "${STRIP} could not strip ${INPUT} (${stripped})")
endif()
