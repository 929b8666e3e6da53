# The module's platform-free code: frame geometry, the planar picture and frame composition;
# apart from them, with the settings, the rules that normalise stored settings. No Windows
# header, no host call, no allocation.
vp_pure_library(frame_math
  ${CMAKE_CURRENT_LIST_DIR}/render/frame_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render/planar_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render/frame_composition.cpp)
vp_pure_library(settings_rules ${CMAKE_CURRENT_LIST_DIR}/shell/settings_rules.cpp)
