# kestrune_played_output(test): the test plays to a private ALSA device that writes every frame to
# played.raw in its build folder (named by KESTRUNE_PLAYED_RAW) and records from the null device.
function(kestrune_played_output test)
  set(played ${CMAKE_CURRENT_BINARY_DIR}/played.raw)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/asound.conf
"</usr/share/alsa/alsa.conf>
pcm.!default { type asym
  playback.pcm { type file slave.pcm \"null\" file \"${played}\" format \"raw\" }
  capture.pcm \"null\" }
")
  target_include_directories(${test} PRIVATE ${CMAKE_SOURCE_DIR}/tests/transport)
  set_tests_properties(${test} PROPERTIES
    ENVIRONMENT "ALSA_CONFIG_PATH=${CMAKE_CURRENT_BINARY_DIR}/asound.conf;KESTRUNE_PLAYED_RAW=${played}")
endfunction()
