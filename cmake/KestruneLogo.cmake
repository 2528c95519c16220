# The about box's logo: scripts/make-logo.py draws it into the build folder, and a target that shows
# the about box takes resources/Logo.rc, which names the picture by that folder.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KESTRUNE_LOGO_DIR ${CMAKE_BINARY_DIR}/generated)
set(KESTRUNE_LOGO ${KESTRUNE_LOGO_DIR}/KestruneLogo.bmp)
add_custom_command(OUTPUT ${KESTRUNE_LOGO}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/make-logo.py ${KESTRUNE_LOGO}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make-logo.py ${CMAKE_SOURCE_DIR}/scripts/make-skins.py
  VERBATIM)
add_custom_target(kestrune_logo DEPENDS ${KESTRUNE_LOGO})

function(kestrune_add_logo target)
  set(rc ${CMAKE_SOURCE_DIR}/resources/Logo.rc)
  target_sources(${target} PRIVATE ${rc})
  target_include_directories(${target} PRIVATE ${KESTRUNE_LOGO_DIR})
  add_dependencies(${target} kestrune_logo)
  # The resource is compiled again when the picture changes.
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${KESTRUNE_LOGO})
endfunction()
