# Checks that the files of one room include headers of the rooms it may use only.
#   cmake -DSRC=<src folder> -DROOM=<room folder> -DALLOWED=a|b|c -DROOMS=a|b|c|d
#         -DFILES=f1|f2 -P check_includes.cmake
# ROOMS: the folders of every room (a nested folder such as histview/parts is a room of
# its own); ALLOWED: those that ROOM may include. An include is read as a path below SRC,
# or below the including file's folder when it names a file there; one that names no room
# (a library's header) is not checked. Any include against the grain fails with its file,
# line and text.

string(REPLACE "|" ";" allowed "${ALLOWED}")
string(REPLACE "|" ";" rooms "${ROOMS}")
string(REPLACE "|" ";" files "${FILES}")
# Longest folders first, so that histview/parts wins over histview.
list(SORT rooms COMPARE STRING ORDER DESCENDING)

set(failures "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  file(READ "${file}" content)
  get_filename_component(folder "${file}" DIRECTORY)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(include "${CMAKE_MATCH_1}")
    # Resolve against the file's own folder first (the compiler's order for quotes).
    set(path "")
    if(EXISTS "${folder}/${include}")
      get_filename_component(abs "${folder}/${include}" ABSOLUTE)
      file(RELATIVE_PATH path "${SRC}" "${abs}")
    elseif(EXISTS "${SRC}/${include}")
      get_filename_component(abs "${SRC}/${include}" ABSOLUTE)
      file(RELATIVE_PATH path "${SRC}" "${abs}")
    else()
      continue()  # not a file of src/: a library's header, or a generated one
    endif()
    if(path MATCHES "^\\.\\./")
      string(APPEND failures "  ${file}: #include \"${include}\" reaches outside src/\n")
      continue()
    endif()
    set(target_room "")
    foreach(r IN LISTS rooms)
      if(path MATCHES "^${r}/")
        set(target_room "${r}")
        break()
      endif()
    endforeach()
    if(target_room STREQUAL "")
      continue()  # a file directly in src/ (an entry point): no room's header
    endif()
    list(FIND allowed "${target_room}" at)
    if(at EQUAL -1)
      string(FIND "${content}" "${line}" offset)
      string(SUBSTRING "${content}" 0 ${offset} before)
      string(REGEX MATCHALL "\n" breaks "${before}")
      list(LENGTH breaks number)
      math(EXPR number "${number} + 1")
      string(APPEND failures
        "  ${file}:${number}: #include \"${include}\": room ${ROOM} may not use room ${target_room}\n")
    endif()
  endforeach()
endforeach()

if(NOT failures STREQUAL "")
  string(REPLACE ";" " " allowed_text "${allowed}")
  message(FATAL_ERROR "include against the grain of the rooms:\n${failures}"
          "room ${ROOM} may use only: ${allowed_text} (its USES in src/${ROOM}/CMakeLists.txt)")
endif()
