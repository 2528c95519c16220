# The button pictures: drawn at build time by scripts/make-pictures.py into the build folder, with the
# resource script that lists them. kestrune_add_pictures(target) links them into a program.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KESTRUNE_PICTURES_RC ${CMAKE_BINARY_DIR}/pictures/Pictures.rc)
add_custom_command(OUTPUT ${KESTRUNE_PICTURES_RC}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/make-pictures.py ${CMAKE_BINARY_DIR}/pictures
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make-pictures.py ${CMAKE_SOURCE_DIR}/scripts/make-skins.py
  COMMENT "Drawing the button pictures")
add_custom_target(pictures DEPENDS ${KESTRUNE_PICTURES_RC})

function(kestrune_add_pictures target)
  target_sources(${target} PRIVATE ${KESTRUNE_PICTURES_RC})
  add_dependencies(${target} pictures)
endfunction()
