# Installation (cmake --install) and packages (cpack): the programs listed in HISTCONV_PROGRAMS,
# each with its manual page man/<program>.1.in where there is one.
#   Linux:   cpack -G DEB  ->  histconv_<version>_<arch>.deb
#   Windows: cpack -G ZIP  ->  histconv-<version>-win64.zip (programs, README.txt, licences)
include(GNUInstallDirs)
# cpack installs what scripts/package.sh built; it need not build every test and tool first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "histconv developers")
set(CPACK_PACKAGE_CONTACT "histconv developers <${HISTCONV_SUPPORT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pump-controller history to export XML converter")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(TARGETS ${HISTCONV_PROGRAMS} RUNTIME DESTINATION .)
  # Notepad and cmd users expect CR LF.
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/README.txt
                 ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
  # Licence texts of every library linked into the programs, gathered by scripts/win-deps.sh.
  install(DIRECTORY ${HISTCONV_WIN_PREFIX}/share/licenses/ DESTINATION licenses)
  if(HISTCONV_VIEWER)
    # The viewer's page embeds uPlot (from npm, not from the prefix).
    install(FILES ${HISTVIEW_WEB}/node_modules/uplot/LICENSE DESTINATION licenses RENAME uplot.txt)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
else()
  install(TARGETS ${HISTCONV_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Manual pages and the changelog carry the project's version; Debian wants them gzipped.
  find_program(GZIP_PROGRAM gzip REQUIRED)
  set(doc_outputs)
  function(histconv_gzipped_doc template name)
    configure_file(${template} ${CMAKE_BINARY_DIR}/doc/${name} @ONLY)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/${name}.gz
      COMMAND ${GZIP_PROGRAM} -9nf ${CMAKE_BINARY_DIR}/doc/${name} -c > ${CMAKE_BINARY_DIR}/doc/${name}.gz
      DEPENDS ${CMAKE_BINARY_DIR}/doc/${name} VERBATIM)
    set(doc_outputs ${doc_outputs} ${CMAKE_BINARY_DIR}/doc/${name}.gz PARENT_SCOPE)
  endfunction()
  foreach(program ${HISTCONV_PROGRAMS})
    if(EXISTS ${CMAKE_SOURCE_DIR}/man/${program}.1.in)
      histconv_gzipped_doc(${CMAKE_SOURCE_DIR}/man/${program}.1.in ${program}.1)
      install(FILES ${CMAKE_BINARY_DIR}/doc/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
  histconv_gzipped_doc(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in changelog)
  add_custom_target(histconv_docs ALL DEPENDS ${doc_outputs})
  install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the libraries the programs link (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"histconv turns the history recorded by the controller of a submersible-pump
control station (a history archive .htr or a SQLite history database .his)
into an export XML file for an oil-field information system and a four-line
summary report.")
endif()

include(CPack)
