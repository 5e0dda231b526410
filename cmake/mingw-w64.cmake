# CMake toolchain for the 64-bit Windows build with Debian's mingw-w64 (posix threads variant).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DHISTCONV_WIN_PREFIX=<prefix>
# HISTCONV_WIN_PREFIX is the folder of the static dependencies that scripts/win-deps.sh builds;
# without it only the compiler's own folder is searched (as when win-deps.sh builds GoogleTest).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HISTCONV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HISTCONV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HISTCONV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${HISTCONV_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${HISTCONV_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${HISTCONV_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HISTCONV_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${HISTCONV_MINGW_TRIPLET})
if(HISTCONV_WIN_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${HISTCONV_WIN_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the Windows libraries only, never for the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${HISTCONV_WIN_PREFIX}/lib/pkgconfig:/usr/${HISTCONV_MINGW_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
