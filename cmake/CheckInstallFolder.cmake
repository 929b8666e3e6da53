cmake_minimum_required(VERSION 3.25)
# Run by ctest: the install folder holds exactly what a user copies into the editor's plug-ins
# folder, the zip packs the same files, the shipped module and device library are stripped
# copies of the ones the build made (which keep their symbols), and the install note says the
# device library must stay beside the module. Takes BINARY_DIR, FOLDER_NAME, PLUGINS_DIR,
# PACKAGE_FILE, STRIP and OBJDUMP.
set(expected FireWire.dll FireWire.ini INSTALL.txt VideoPreview.iwe)
set(folder ${BINARY_DIR}/${FOLDER_NAME})
set(scratch ${BINARY_DIR}/package-check)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})

# The files in an archive, sorted, folders left out.
function(archive_listing archive out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archive} OUTPUT_VARIABLE listing
                  RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "${archive} cannot be read (${listed})")
  endif()
  string(REPLACE "\n" ";" listing "${listing}")
  list(FILTER listing EXCLUDE REGEX "/$|^$")
  list(SORT listing)
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

# Whether a binary holds debug sections.
function(has_debug_sections binary out)
  execute_process(COMMAND ${OBJDUMP} -h ${binary} OUTPUT_VARIABLE sections RESULT_VARIABLE read)
  if(NOT read EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${binary} (${read})")
  endif()
  string(FIND "${sections}" " .debug_" at)
  if(at EQUAL -1)
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

set(expected_listing)
foreach(name ${expected})
  list(APPEND expected_listing ${FOLDER_NAME}/${name})
endforeach()

# The folder's files, listed the same way as the zip's.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${scratch}/folder.zip --format=zip ${FOLDER_NAME}
                WORKING_DIRECTORY ${BINARY_DIR} RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "the install folder ${folder} cannot be read (${packed})")
endif()
archive_listing(${scratch}/folder.zip present)
if(NOT present STREQUAL expected_listing)
  message(FATAL_ERROR "the install folder holds '${present}', not '${expected_listing}'")
endif()

foreach(binary VideoPreview.iwe FireWire.dll)
  has_debug_sections(${PLUGINS_DIR}/${binary} built_has_symbols)
  if(NOT built_has_symbols)
    message(FATAL_ERROR "the build tree's ${binary} has lost its debug sections")
  endif()
  has_debug_sections(${folder}/${binary} shipped_has_symbols)
  if(shipped_has_symbols)
    message(FATAL_ERROR "the install folder's ${binary} carries debug sections")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSTRIP=${STRIP} -DINPUT=${PLUGINS_DIR}/${binary}
                          -DOUTPUT=${scratch}/${binary} -P ${CMAKE_CURRENT_LIST_DIR}/StripBinary.cmake
                  RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "the build tree's ${binary} cannot be stripped (${stripped})")
  endif()
  file(SHA256 ${folder}/${binary} shipped)
  file(SHA256 ${scratch}/${binary} original)
  if(NOT shipped STREQUAL original)
    message(FATAL_ERROR "the install folder's ${binary} is not the stripped copy of the one "
                        "the build made; build everything (or the install_folder target) again")
  endif()
endforeach()
file(SHA256 ${folder}/FireWire.ini shipped)
file(SHA256 ${PLUGINS_DIR}/FireWire.ini original)
if(NOT shipped STREQUAL original)
  message(FATAL_ERROR "the install folder's FireWire.ini is not the one the build made")
endif()

file(READ ${folder}/INSTALL.txt note)
foreach(phrase "copy this whole folder into Imagewerk's plug-ins folder"
               "FireWire.dll must stay in the same folder as VideoPreview.iwe")
  string(FIND "${note}" "${phrase}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the install note does not say \"${phrase}\"")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP -B ${scratch}/package
                WORKING_DIRECTORY ${BINARY_DIR} RESULT_VARIABLE packed OUTPUT_QUIET)
set(zip ${scratch}/package/${PACKAGE_FILE})
if(NOT packed EQUAL 0 OR NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack made no ${PACKAGE_FILE} (${packed})")
endif()
archive_listing(${zip} listing)
if(NOT listing STREQUAL expected_listing)
  message(FATAL_ERROR "the zip holds '${listing}', not '${expected_listing}'")
endif()
file(MAKE_DIRECTORY ${scratch}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${scratch}/unpacked)
foreach(name ${expected})
  file(SHA256 ${folder}/${name} in_folder)
  file(SHA256 ${scratch}/unpacked/${FOLDER_NAME}/${name} in_zip)
  if(NOT in_folder STREQUAL in_zip)
    message(FATAL_ERROR "the zip's ${name} is not the install folder's")
  endif()
endforeach()
file(REMOVE_RECURSE ${scratch})
