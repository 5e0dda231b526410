# The page of histview (web/) and the chart library uPlot (an npm package pinned in
# web/package-lock.json), embedded into the program at build time as
# ${HISTVIEW_ASSETS_CC}. The viewer's room is src/histview/.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(nlohmann_json 3 REQUIRED)
find_program(NPM_EXECUTABLE npm REQUIRED)

set(HISTVIEW_WEB ${CMAKE_SOURCE_DIR}/web)
set(HISTVIEW_NPM_STAMP ${HISTVIEW_WEB}/node_modules/.package-lock.json)
# npm ci installs exactly the locked versions (from its cache when it has them).
# The files taken from node_modules are outputs of the same rule, so that a fresh build
# runs npm ci before it looks for them.
set(HISTVIEW_NPM_FILES
  ${HISTVIEW_WEB}/node_modules/uplot/dist/uPlot.iife.min.js
  ${HISTVIEW_WEB}/node_modules/uplot/dist/uPlot.min.css)
add_custom_command(
  OUTPUT ${HISTVIEW_NPM_STAMP} ${HISTVIEW_NPM_FILES}
  COMMAND ${NPM_EXECUTABLE} ci --no-audit --no-fund --prefer-offline
  # npm keeps the packages' own (old) file times; stamp them so that make sees them as new.
  COMMAND ${CMAKE_COMMAND} -E touch ${HISTVIEW_NPM_FILES}
  WORKING_DIRECTORY ${HISTVIEW_WEB}
  DEPENDS ${HISTVIEW_WEB}/package.json ${HISTVIEW_WEB}/package-lock.json
  COMMENT "npm ci in web/"
  VERBATIM)

set(HISTVIEW_PAGE_FILES
  "index.html=${HISTVIEW_WEB}/index.html"
  "app.js=${HISTVIEW_WEB}/app.js"
  "app.css=${HISTVIEW_WEB}/app.css"
  "uPlot.iife.min.js=${HISTVIEW_WEB}/node_modules/uplot/dist/uPlot.iife.min.js"
  "uPlot.min.css=${HISTVIEW_WEB}/node_modules/uplot/dist/uPlot.min.css")
set(HISTVIEW_ASSETS_CC ${CMAKE_BINARY_DIR}/generated/web_assets.cc)
include(${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake)
histconv_embed_page(OUTPUT ${HISTVIEW_ASSETS_CC} HEADER histview/assets.h NAMESPACE histconv::view
                    COMMENT "Embedding the page of histview"
                    FILES ${HISTVIEW_PAGE_FILES} DEPENDS ${HISTVIEW_NPM_STAMP})
