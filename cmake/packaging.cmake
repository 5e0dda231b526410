# Installation (cmake --install) and packages (cpack): the programs listed in HISTCONV_PROGRAMS,
# each with its manual pages man/<program>.1.in and man/ru/<program>.1.in where there are.
#   Linux:   cpack -G DEB  ->  histconv_<version>_<arch>.deb
#   Windows: cpack -G ZIP  ->  histconv-<version>-win64.zip (programs, README.txt and
#            README.ru.txt, the cmd loop histconv_loop.cmd, LICENSE.txt, the libraries'
#            licences)
include(GNUInstallDirs)
# cpack installs what scripts/package.sh built; it need not build every test and tool first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "histconv developers")
set(CPACK_PACKAGE_CONTACT "histconv developers <${HISTCONV_SUPPORT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pump-controller history to export XML converter")
set(CPACK_STRIP_FILES ON)

# A package built with the default support address would send users' damaged files to no
# one: cpack says so before it writes the package.
set(CPACK_HISTCONV_SUPPORT_ADDRESS ${HISTCONV_SUPPORT_ADDRESS})
set(CPACK_HISTCONV_DEFAULT_SUPPORT_ADDRESS ${HISTCONV_DEFAULT_SUPPORT_ADDRESS})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/support_address_check.cmake)

if(WIN32)
  install(TARGETS ${HISTCONV_PROGRAMS} RUNTIME DESTINATION .)
  # Notepad and cmd users expect CR LF. The Russian README also starts with a byte-order
  # mark, without which Notepad may take its UTF-8 for the ANSI code page; configure_file
  # keeps it.
  foreach(readme README.txt README.ru.txt)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/${readme}
                   ${CMAKE_BINARY_DIR}/${readme} @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/${readme} DESTINATION .)
  endforeach()
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
  # The cmd loop of the READMEs, beside the histconv.exe it calls.
  install(FILES ${CMAKE_SOURCE_DIR}/examples/loops/histconv_loop.cmd DESTINATION .)
  # Licence texts of every library linked into the programs, gathered by scripts/win-deps.sh.
  install(DIRECTORY ${HISTCONV_WIN_PREFIX}/share/licenses/ DESTINATION licenses)
  if(HISTCONV_VIEWER)
    # The viewer's page embeds uPlot (from npm, not from the prefix).
    install(FILES ${CMAKE_BINARY_DIR}/web-npm/node_modules/uplot/LICENSE DESTINATION licenses RENAME uplot.txt)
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
  # English pages in man/, Russian ones in man/ru/ (installed under man/ru/man1).
  foreach(program ${HISTCONV_PROGRAMS})
    foreach(lang "" ru)
      if(lang)
        set(sub ${lang}/)
      else()
        set(sub "")
      endif()
      if(EXISTS ${CMAKE_SOURCE_DIR}/man/${sub}${program}.1.in)
        histconv_gzipped_doc(${CMAKE_SOURCE_DIR}/man/${sub}${program}.1.in ${sub}${program}.1)
        install(FILES ${CMAKE_BINARY_DIR}/doc/${sub}${program}.1.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/${sub}man1)
      endif()
    endforeach()
  endforeach()
  histconv_gzipped_doc(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in changelog)
  add_custom_target(histconv_docs ALL DEPENDS ${doc_outputs})
  # The copyright file names the support address as the upstream contact.
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${CMAKE_BINARY_DIR}/doc/copyright
                 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz ${CMAKE_BINARY_DIR}/doc/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The bash loop of the README, for those who keep their own.
  install(FILES ${CMAKE_SOURCE_DIR}/examples/loops/histconv_loop.sh
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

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
