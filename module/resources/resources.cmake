# The module's binary resources are generated from readable sources at build time; module.rc
# includes the results from the generated folder by name.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(resource_sources ${CMAKE_CURRENT_LIST_DIR})
set(resource_outputs ${CMAKE_CURRENT_BINARY_DIR}/resources)

# Runs the generator `script` on the source `input`, handing it `destination` (the file it
# writes, or the folder of several); the files it makes follow.
function(generate_resource comment script input destination)
  add_custom_command(
    OUTPUT ${ARGN}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${resource_outputs}
    COMMAND ${Python3_EXECUTABLE} ${resource_sources}/${script} ${resource_sources}/${input}
            ${destination}
    DEPENDS ${resource_sources}/${script} ${resource_sources}/${input}
    COMMENT "Generating ${comment}")
endfunction()

generate_resource("the registration resources" pipl_to_binary.py pipl.json ${resource_outputs}
  ${resource_outputs}/pipl_16000.bin ${resource_outputs}/pipl_16001.bin)
generate_resource("the warning icon" icon_from_text.py warning_icon.txt
  ${resource_outputs}/warning.ico ${resource_outputs}/warning.ico)
generate_resource("the manifest" text_to_utf16.py manifest.xml
  ${resource_outputs}/manifest.bin ${resource_outputs}/manifest.bin)

set(generated_resources
  ${resource_outputs}/pipl_16000.bin ${resource_outputs}/pipl_16001.bin
  ${resource_outputs}/warning.ico ${resource_outputs}/manifest.bin)
target_sources(videopreview PRIVATE ${generated_resources})
target_include_directories(videopreview PRIVATE ${resource_outputs})

# The resource compiler reads these files itself, out of CMake's sight.
set_source_files_properties(${resource_sources}/module.rc PROPERTIES OBJECT_DEPENDS
  "${generated_resources};${resource_sources}/resource_ids.h;${resource_sources}/default_texts.h;\
${resource_sources}/preview_dialog.rc")
