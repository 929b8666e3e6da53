# The install folder a user copies into the editor's plug-ins folder, built with everything
# else as <build>/VideoPreview, and the same files as a zip:
#   cmake --build <build> --target package   ->  <build>/VideoPreview-9.0.0-win32.zip
# (after the build itself).
set(VP_INSTALL_FOLDER_NAME VideoPreview)
set(VP_INSTALL_FOLDER ${PROJECT_BINARY_DIR}/${VP_INSTALL_FOLDER_NAME})
set(vp_install_note ${PROJECT_SOURCE_DIR}/docs/INSTALL.txt)
set(vp_device_settings ${PROJECT_SOURCE_DIR}/firewire/FireWire.ini)

add_custom_target(install_folder ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VP_INSTALL_FOLDER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VP_INSTALL_FOLDER}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:videopreview> $<TARGET_FILE:firewire_device>
          ${vp_device_settings} ${vp_install_note} ${VP_INSTALL_FOLDER}
  DEPENDS ${vp_install_note} ${vp_device_settings}
  COMMENT "Making the install folder ${VP_INSTALL_FOLDER_NAME}"
  VERBATIM)
add_dependencies(install_folder videopreview firewire_device)

install(FILES $<TARGET_FILE:videopreview> $<TARGET_FILE:firewire_device> ${vp_device_settings}
        ${vp_install_note}
        DESTINATION ${VP_INSTALL_FOLDER_NAME})

# Packing takes what the build made; it does not build everything again first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME VideoPreview)
set(CPACK_PACKAGE_VENDOR Velmo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win32)
set(CPACK_PACKAGE_FILE_NAME VideoPreview-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)

add_test(NAME package.install_folder
  COMMAND ${CMAKE_COMMAND} -DBINARY_DIR=${PROJECT_BINARY_DIR}
          -DFOLDER_NAME=${VP_INSTALL_FOLDER_NAME} -DPLUGINS_DIR=${VP_PLUGINS_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/CheckInstallFolder.cmake)
