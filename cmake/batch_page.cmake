# The summary page of histbatch (web/batch/: the skeleton, its style and its script, plain
# files with no package), embedded into the program at build time as ${HISTBATCH_PAGE_CC}
# by the viewer's mechanism (cmake/embed_page.cmake). The page's room is src/batch/.
set(HISTBATCH_PAGE_DIR ${CMAKE_SOURCE_DIR}/web/batch)
set(HISTBATCH_PAGE_CC ${CMAKE_BINARY_DIR}/generated/batch_page.cc)
include(${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake)
histconv_embed_page(OUTPUT ${HISTBATCH_PAGE_CC} HEADER batch/page_assets.h NAMESPACE histconv::batch
                    COMMENT "Embedding the summary page of histbatch"
                    FILES "summary.html=${HISTBATCH_PAGE_DIR}/summary.html"
                          "summary.css=${HISTBATCH_PAGE_DIR}/summary.css"
                          "summary.js=${HISTBATCH_PAGE_DIR}/summary.js")
