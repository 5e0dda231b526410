# histconv_embed_page(OUTPUT cc HEADER header NAMESPACE ns COMMENT text FILES name=path...
#                     [DEPENDS file...])
# Generates the C++ source cc that holds the files as byte arrays (cmake/embed_files.cmake),
# defining `Assets()` of namespace ns as header declares it; it is made again when a file
# changes. DEPENDS: what must be made before the files can be read (an npm install).
function(histconv_embed_page)
  cmake_parse_arguments(PAGE "" "OUTPUT;HEADER;NAMESPACE;COMMENT" "FILES;DEPENDS" ${ARGN})
  set(depends ${PAGE_DEPENDS})
  foreach(pair IN LISTS PAGE_FILES)
    string(REGEX REPLACE "^[^=]*=" "" path "${pair}")
    list(APPEND depends ${path})
  endforeach()
  string(REPLACE ";" "|" files_arg "${PAGE_FILES}")
  add_custom_command(
    OUTPUT ${PAGE_OUTPUT}
    COMMAND ${CMAKE_COMMAND} "-DOUT=${PAGE_OUTPUT}" "-DFILES=${files_arg}"
            "-DHEADER=${PAGE_HEADER}" "-DNAMESPACE=${PAGE_NAMESPACE}"
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${depends} ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
    COMMENT "${PAGE_COMMENT}"
    VERBATIM)
endfunction()
