# DLLs with undecorated exports. The .def names stdcall exports in their i686-decorated form
# (Name@N) and cdecl ones plainly, so a wrong calling convention fails the i686 link; --kill-at
# strips the decoration from the export table.
function(kestrune_add_dll target def)
  cmake_parse_arguments(ARG "MODULE" "" "" ${ARGN})
  set(kind SHARED)
  if(ARG_MODULE)
    set(kind MODULE)
  endif()
  set(def ${CMAKE_CURRENT_SOURCE_DIR}/${def})
  add_library(${target} ${kind} ${ARG_UNPARSED_ARGUMENTS} ${def})
  target_link_options(${target} PRIVATE -Wl,--kill-at)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686" AND NOT ARG_MODULE)
    # ld writes undecorated symbols into the import library, which stdcall callers cannot link
    # against; dlltool -k keeps @N on the symbols and drops it from the import names.
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} -k -d ${def} -D $<TARGET_FILE_NAME:${target}> -l $<TARGET_LINKER_FILE:${target}>)
  endif()
  set_property(GLOBAL APPEND PROPERTY KESTRUNE_DLLS "$<TARGET_FILE:${target}>|${def}")
endfunction()

# bin/dll-exports.txt: one "dll|def" line per DLL, read by scripts/check-exports.sh.
function(kestrune_write_export_list)
  get_property(dlls GLOBAL PROPERTY KESTRUNE_DLLS)
  list(JOIN dlls "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/dll-exports.txt CONTENT "${content}\n")
endfunction()
