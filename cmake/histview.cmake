# The page of histview (web/) and the chart library uPlot (an npm package pinned in
# web/package-lock.json, installed into the build folder), embedded into the program at build
# time as ${HISTVIEW_ASSETS_CC}. The viewer's rooms are src/histview/ and its sub-folders.
find_program(NPM_EXECUTABLE npm REQUIRED)

set(HISTVIEW_WEB ${CMAKE_SOURCE_DIR}/web)
# npm ci installs exactly the locked versions (from its cache when it has them), and only the
# page's own packages, into the build folder: the source tree stays as it is. The files
# taken from node_modules are outputs of the same rule, so that a fresh build runs npm ci
# before it looks for them.
set(HISTVIEW_NPM ${CMAKE_BINARY_DIR}/web-npm)
set(HISTVIEW_NPM_STAMP ${HISTVIEW_NPM}/node_modules/.package-lock.json)
set(HISTVIEW_NPM_FILES
  ${HISTVIEW_NPM}/node_modules/uplot/dist/uPlot.iife.min.js
  ${HISTVIEW_NPM}/node_modules/uplot/dist/uPlot.min.css)
add_custom_command(
  OUTPUT ${HISTVIEW_NPM_STAMP} ${HISTVIEW_NPM_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HISTVIEW_NPM}
  COMMAND ${CMAKE_COMMAND} -E copy ${HISTVIEW_WEB}/package.json ${HISTVIEW_WEB}/package-lock.json
          ${HISTVIEW_NPM}
  COMMAND ${NPM_EXECUTABLE} ci --prefix ${HISTVIEW_NPM} --omit=dev --no-audit --no-fund
          --prefer-offline
  # npm keeps the packages' own (old) file times; stamp them so that make sees them as new.
  COMMAND ${CMAKE_COMMAND} -E touch ${HISTVIEW_NPM_FILES}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS ${HISTVIEW_WEB}/package.json ${HISTVIEW_WEB}/package-lock.json
  COMMENT "npm ci of the page's packages into web-npm/"
  VERBATIM)
# The page's modules: every script of web/ (a new module is embedded at the next build).
file(GLOB HISTVIEW_MODULES CONFIGURE_DEPENDS ${HISTVIEW_WEB}/*.js)
set(HISTVIEW_PAGE_FILES
  "index.html=${HISTVIEW_WEB}/index.html"
  "app.css=${HISTVIEW_WEB}/app.css"
  "uPlot.iife.min.js=${HISTVIEW_NPM}/node_modules/uplot/dist/uPlot.iife.min.js"
  "uPlot.min.css=${HISTVIEW_NPM}/node_modules/uplot/dist/uPlot.min.css")
foreach(module IN LISTS HISTVIEW_MODULES)
  get_filename_component(name ${module} NAME)
  list(APPEND HISTVIEW_PAGE_FILES "${name}=${module}")
endforeach()
set(HISTVIEW_ASSETS_CC ${CMAKE_BINARY_DIR}/generated/web_assets.cc)
include(${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake)
histconv_embed_page(OUTPUT ${HISTVIEW_ASSETS_CC} HEADER histview/assets.h NAMESPACE histconv::view
                    COMMENT "Embedding the page of histview"
                    FILES ${HISTVIEW_PAGE_FILES} DEPENDS ${HISTVIEW_NPM_STAMP})
