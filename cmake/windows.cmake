# Windows build (cross-compiled with cmake/mingw-w64.cmake): one self-contained program.
# Included by the top CMakeLists.txt after the pkg-config look-ups, before any target.

# No DLL beside the program: the C and C++ runtimes, winpthreads and every library static.
add_link_options(-static -static-libgcc -static-libstdc++)

# The static libraries need pkg-config's --static answers: their private link libraries and
# the defines that turn off DLL import (LIBXML_STATIC, LIBARCHIVE_STATIC).
foreach(pkg SQLITE3 LIBXML2 LIBARCHIVE)
  set_target_properties(PkgConfig::${pkg} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${${pkg}_STATIC_INCLUDE_DIRS}"
    INTERFACE_COMPILE_OPTIONS "${${pkg}_STATIC_CFLAGS_OTHER}"
    INTERFACE_LINK_LIBRARIES "${${pkg}_STATIC_LDFLAGS}"
    INTERFACE_LINK_OPTIONS "")
endforeach()

# Windows version resource from project(VERSION ...).
enable_language(RC)
function(histconv_version_resource target description)
  set(HISTCONV_RC_NAME ${target})
  set(HISTCONV_RC_DESCRIPTION "${description}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_BINARY_DIR}/${target}_version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/${target}_version.rc)
endfunction()
