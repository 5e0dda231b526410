# The summary page of histbatch (web/batch/: the skeleton, its style and its script, plain
# files with no package), embedded into the program at build time as ${HISTBATCH_PAGE_CC}
# by the viewer's mechanism (cmake/embed_files.cmake). The page's room is src/batch/.
set(HISTBATCH_PAGE_DIR ${CMAKE_SOURCE_DIR}/web/batch)
set(HISTBATCH_PAGE_FILES
  "summary.html=${HISTBATCH_PAGE_DIR}/summary.html"
  "summary.css=${HISTBATCH_PAGE_DIR}/summary.css"
  "summary.js=${HISTBATCH_PAGE_DIR}/summary.js")
set(HISTBATCH_PAGE_DEPENDS)
foreach(pair IN LISTS HISTBATCH_PAGE_FILES)
  string(REGEX REPLACE "^[^=]*=" "" path "${pair}")
  list(APPEND HISTBATCH_PAGE_DEPENDS ${path})
endforeach()
string(REPLACE ";" "|" HISTBATCH_PAGE_ARG "${HISTBATCH_PAGE_FILES}")
set(HISTBATCH_PAGE_CC ${CMAKE_BINARY_DIR}/generated/batch_page.cc)
add_custom_command(
  OUTPUT ${HISTBATCH_PAGE_CC}
  COMMAND ${CMAKE_COMMAND} "-DOUT=${HISTBATCH_PAGE_CC}" "-DFILES=${HISTBATCH_PAGE_ARG}"
          -DHEADER=batch/page_assets.h -DNAMESPACE=histconv::batch
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
  DEPENDS ${HISTBATCH_PAGE_DEPENDS} ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
  COMMENT "Embedding the summary page of histbatch"
  VERBATIM)
