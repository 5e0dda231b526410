# Rooms: one folder of src/ is one library. A room names the rooms whose headers its files
# include, once, in histconv_room(... USES ...); that list is both what the library links and
# what its files may include. A file that includes a header of a room outside that list (even
# one that a listed room uses in turn) stops the build with a message naming the file, the
# line and the include (cmake/check_includes.cmake). The same holds for the headers of the
# outside libraries named in histconv_library_headers: a room includes them only when its
# LIBS names the library.
#
# Platform twins: a file named *_posix.cc is compiled only for POSIX systems and one named
# *_windows.cc only for Windows; the build picks the twin, the sources carry no platform
# #ifdef around the whole file.

set(HISTCONV_SRC ${CMAKE_SOURCE_DIR}/src)
set(HISTCONV_ROOMS_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)
if(WIN32)
  set(HISTCONV_OTHER_PLATFORM posix)
else()
  set(HISTCONV_OTHER_PLATFORM windows)
endif()

# histconv_room(NAME [DIR folder] [USES room...] [LIBS target...] [EXCLUDE file...])
#   NAME  the room; its library is histconv_<NAME>
#   DIR   its folder under src/ (default: NAME)
#   USES  the rooms whose headers it includes and whose libraries it links
#   LIBS  outside libraries it links (public: its headers may use them), and the only ones
#         whose headers (those of histconv_library_headers) its files may include
#   EXCLUDE  sources of the folder that are not part of the library (a program's entry
#         point, see histconv_program)
function(histconv_room name)
  cmake_parse_arguments(ROOM "" "DIR" "USES;LIBS;EXCLUDE" ${ARGN})
  if(NOT ROOM_DIR)
    set(ROOM_DIR ${name})
  endif()
  set(dir ${HISTCONV_SRC}/${ROOM_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cc)
  file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
  list(FILTER sources EXCLUDE REGEX "_${HISTCONV_OTHER_PLATFORM}\\.cc$")
  foreach(ex IN LISTS ROOM_EXCLUDE)
    list(REMOVE_ITEM sources ${dir}/${ex})
  endforeach()

  # The rooms this one may include: itself and the rooms it names, not what they use in
  # turn, so that the declared lists are the graph the files really draw.
  set(allowed ${ROOM_DIR})
  foreach(use IN LISTS ROOM_USES)
    get_property(theirs GLOBAL PROPERTY HISTCONV_ROOM_${use}_DIR)
    if(NOT theirs)
      message(FATAL_ERROR "room ${name} uses ${use}, which is not defined before it")
    endif()
    list(APPEND allowed ${theirs})
  endforeach()
  set_property(GLOBAL PROPERTY HISTCONV_ROOM_${name}_ALLOWED ${allowed})
  set_property(GLOBAL PROPERTY HISTCONV_ROOM_${name}_LIBS ${ROOM_LIBS})
  set_property(GLOBAL APPEND PROPERTY HISTCONV_ROOM_DIRS ${ROOM_DIR})
  set_property(GLOBAL PROPERTY HISTCONV_ROOM_${name}_DIR ${ROOM_DIR})

  set(target histconv_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${HISTCONV_SRC})
  foreach(use IN LISTS ROOM_USES)
    target_link_libraries(${target} ${scope} histconv_${use})
  endforeach()
  if(ROOM_LIBS)
    target_link_libraries(${target} ${scope} ${ROOM_LIBS})
  endif()

  histconv_check_includes(${target} ${ROOM_DIR} "${allowed}" "${ROOM_LIBS}"
                          ${sources} ${headers})
endfunction()

# histconv_library_headers(TARGET header...): the headers of an outside library, each a path
# or the beginning of one ("nlohmann/"), which only a room whose LIBS names TARGET includes.
function(histconv_library_headers library)
  foreach(header IN LISTS ARGN)
    set_property(TARGET histconv_include_rooms APPEND PROPERTY LIBRARY_HEADERS
                 "${header}=${library}")
  endforeach()
endfunction()

# Makes the build of target wait for a check of the files' includes against the allowed rooms
# and libraries.
function(histconv_check_includes target room allowed libs)
  set(files ${ARGN})
  string(MAKE_C_IDENTIFIER "${target}" id)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${id}_includes.stamp)
  string(REPLACE ";" "|" allowed_arg "${allowed}")
  string(REPLACE ";" "|" libs_arg "${libs}")
  string(REPLACE ";" "|" files_arg "${files}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DSRC=${HISTCONV_SRC}" "-DROOM=${room}"
            "-DALLOWED=${allowed_arg}" "-DLIBS=${libs_arg}" "-DFILES=${files_arg}"
            "-DROOMS=$<JOIN:$<TARGET_PROPERTY:histconv_include_rooms,ROOM_DIRS>,|>"
            "-DLIBRARY_HEADERS=$<JOIN:$<TARGET_PROPERTY:histconv_include_rooms,LIBRARY_HEADERS>,|>"
            -P ${HISTCONV_ROOMS_CHECK}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${HISTCONV_ROOMS_CHECK}
    COMMENT "Checking the includes of src/${room}"
    VERBATIM)
  add_custom_target(${id}_includes DEPENDS ${stamp})
  add_dependencies(${id}_includes histconv_include_rooms)
  add_dependencies(${target} ${id}_includes)
endfunction()

# The list of every room's folder, known only once all rooms are defined, and the headers of
# histconv_library_headers: kept on a target so that the checks read them at build time.
add_custom_target(histconv_include_rooms)

# After every room is defined.
function(histconv_rooms_done)
  get_property(dirs GLOBAL PROPERTY HISTCONV_ROOM_DIRS)
  set_target_properties(histconv_include_rooms PROPERTIES ROOM_DIRS "${dirs}")
endfunction()

# A program whose entry point lies in a room's folder: checked against that room's rules.
function(histconv_program name room source)
  add_executable(${name} ${source})
  get_property(allowed GLOBAL PROPERTY HISTCONV_ROOM_${room}_ALLOWED)
  get_property(dir GLOBAL PROPERTY HISTCONV_ROOM_${room}_DIR)
  get_property(libs GLOBAL PROPERTY HISTCONV_ROOM_${room}_LIBS)
  get_filename_component(abs ${source} ABSOLUTE)
  histconv_check_includes(${name} ${dir} "${allowed}" "${libs}" ${abs})
  target_link_libraries(${name} PRIVATE histconv_${room})
endfunction()
