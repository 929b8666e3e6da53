# The install folder a user copies into the editor's plug-ins folder, built with everything
# else as <build>/VideoPreview, and the same folder as a zip:
#   cmake --build <build> --target package   ->  <build>/VideoPreview-9.0.0-win32.zip
# (after the build itself). The shipped module and device library are stripped copies; the
# build tree keeps the symbols for debugging.
set(VP_INSTALL_FOLDER_NAME VideoPreview)
set(VP_INSTALL_FOLDER ${PROJECT_BINARY_DIR}/${VP_INSTALL_FOLDER_NAME})

# What ships: binaries (stripped on the way) and files (copied as they are).
set(vp_shipped_binaries videopreview firewire_device)
set(vp_shipped_files ${PROJECT_SOURCE_DIR}/firewire/settings/FireWire.ini ${PROJECT_SOURCE_DIR}/docs/INSTALL.txt)

set(vp_fill_folder
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VP_INSTALL_FOLDER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VP_INSTALL_FOLDER})
foreach(binary ${vp_shipped_binaries})
  list(APPEND vp_fill_folder COMMAND ${CMAKE_COMMAND} -DSTRIP=${CMAKE_STRIP}
       -DINPUT=$<TARGET_FILE:${binary}> -DOUTPUT=${VP_INSTALL_FOLDER}/$<TARGET_FILE_NAME:${binary}>
       -P ${PROJECT_SOURCE_DIR}/cmake/StripBinary.cmake)
endforeach()
list(APPEND vp_fill_folder COMMAND ${CMAKE_COMMAND} -E copy ${vp_shipped_files} ${VP_INSTALL_FOLDER})

add_custom_target(install_folder ALL ${vp_fill_folder}
  DEPENDS ${vp_shipped_files} ${PROJECT_SOURCE_DIR}/cmake/StripBinary.cmake
  COMMENT "Making the install folder ${VP_INSTALL_FOLDER_NAME}"
  VERBATIM)
add_dependencies(install_folder ${vp_shipped_binaries})

# The zip packs the install folder as the build made it.
install(DIRECTORY ${VP_INSTALL_FOLDER}/ DESTINATION ${VP_INSTALL_FOLDER_NAME})

# Packing takes what the build made; it does not build everything again first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME VideoPreview)
set(CPACK_PACKAGE_VENDOR Velmo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win32)
set(vp_package_name VideoPreview-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_FILE_NAME ${vp_package_name})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)

add_test(NAME package.install_folder
  COMMAND ${CMAKE_COMMAND} -DBINARY_DIR=${PROJECT_BINARY_DIR}
          -DFOLDER_NAME=${VP_INSTALL_FOLDER_NAME} -DPLUGINS_DIR=${VP_PLUGINS_DIR}
          -DPACKAGE_FILE=${vp_package_name}.zip
          -DSTRIP=${CMAKE_STRIP} -DOBJDUMP=${CMAKE_OBJDUMP}
          -P ${PROJECT_SOURCE_DIR}/cmake/CheckInstallFolder.cmake)
