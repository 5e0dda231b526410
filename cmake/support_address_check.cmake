# Run by cpack before it writes a package (CPACK_PRE_BUILD_SCRIPTS, cmake/packaging.cmake):
# warns when the package would name the default support address, which reaches no one.
if(CPACK_HISTCONV_SUPPORT_ADDRESS STREQUAL CPACK_HISTCONV_DEFAULT_SUPPORT_ADDRESS)
  message(WARNING
    "The package names the default support address ${CPACK_HISTCONV_SUPPORT_ADDRESS}, which "
    "belongs to no one: users would send damaged files nowhere. Configure the build with "
    "-DHISTCONV_SUPPORT_ADDRESS=<your address> before shipping it.")
endif()
