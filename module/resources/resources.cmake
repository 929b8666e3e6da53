# The module's binary resources are generated from readable sources at build time; module.rc
# includes the results from the generated folder by name.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(resource_sources ${CMAKE_CURRENT_LIST_DIR})
set(resource_outputs ${CMAKE_CURRENT_BINARY_DIR}/resources)

add_custom_command(
  OUTPUT ${resource_outputs}/pipl_16000.bin ${resource_outputs}/pipl_16001.bin
  COMMAND ${Python3_EXECUTABLE} ${resource_sources}/pipl_to_binary.py
          ${resource_sources}/pipl.json ${resource_outputs}
  DEPENDS ${resource_sources}/pipl_to_binary.py ${resource_sources}/pipl.json
  COMMENT "Generating the registration resources")
add_custom_command(
  OUTPUT ${resource_outputs}/warning.ico
  COMMAND ${CMAKE_COMMAND} -E make_directory ${resource_outputs}
  COMMAND ${Python3_EXECUTABLE} ${resource_sources}/icon_from_text.py
          ${resource_sources}/warning_icon.txt ${resource_outputs}/warning.ico
  DEPENDS ${resource_sources}/icon_from_text.py ${resource_sources}/warning_icon.txt
  COMMENT "Generating the warning icon")
add_custom_command(
  OUTPUT ${resource_outputs}/manifest.bin
  COMMAND ${CMAKE_COMMAND} -E make_directory ${resource_outputs}
  COMMAND ${Python3_EXECUTABLE} ${resource_sources}/text_to_utf16.py
          ${resource_sources}/manifest.xml ${resource_outputs}/manifest.bin
  DEPENDS ${resource_sources}/text_to_utf16.py ${resource_sources}/manifest.xml
  COMMENT "Generating the manifest")

set(generated_resources
  ${resource_outputs}/pipl_16000.bin ${resource_outputs}/pipl_16001.bin
  ${resource_outputs}/warning.ico ${resource_outputs}/manifest.bin)
target_sources(videopreview PRIVATE ${generated_resources})
target_include_directories(videopreview PRIVATE ${resource_outputs})

# The resource compiler reads these files itself, out of CMake's sight.
set_source_files_properties(${resource_sources}/module.rc PROPERTIES OBJECT_DEPENDS
  "${generated_resources};${resource_sources}/resource_ids.h;${resource_sources}/default_texts.h;\
${resource_sources}/preview_dialog.rc")
