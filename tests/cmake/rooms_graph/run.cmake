# Configures and builds the tree beside this script in WORK; the build must stop at the
# includes of common and of json_library by cli, which cli does not name.
#   cmake -DHISTCONV_ROOT=<project> -DWORK=<folder> -P run.cmake
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${WORK}
                        -DHISTCONV_ROOT=${HISTCONV_ROOT}
                RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "the tree does not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}
                RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(built EQUAL 0)
  message(FATAL_ERROR "the build passed although cli includes common and json_library")
endif()
if(NOT out MATCHES "cli\\.cc:3: #include \"common/common.h\": room cli may not use room common")
  message(FATAL_ERROR "the build failed for another reason:\n${out}")
endif()
if(NOT out MATCHES "cli\\.cc:4: #include <json_library/json.h>: room cli may not use the library json_library")
  message(FATAL_ERROR "cli's include of a library it does not name passed:\n${out}")
endif()
if(out MATCHES "text\\.(h|cc):[0-9]+: #include")
  message(FATAL_ERROR "an include that text names was refused:\n${out}")
endif()
message(STATUS "refused as expected")
