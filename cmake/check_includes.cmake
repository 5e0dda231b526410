# Checks that the files of one room include headers of the rooms and libraries it may use only.
#   cmake -DSRC=<src folder> -DROOM=<room folder> -DALLOWED=a|b|c -DROOMS=a|b|c|d
#         -DLIBS=x|y -DLIBRARY_HEADERS=header=x|prefix/=z -DFILES=f1|f2 -P check_includes.cmake
# ROOMS: the folders of every room (a nested folder such as histview/parts is a room of
# its own); ALLOWED: those that ROOM may include. An include is read as a path below SRC,
# or below the including file's folder when it names a file there. One that names no file
# of src/ is a library's header: LIBRARY_HEADERS pairs headers (or the beginnings of their
# paths) with their libraries, and ROOM may include those of the libraries in LIBS only;
# any other library header is not checked. Any include against the grain fails with its
# file, line and text.

string(REPLACE "|" ";" allowed "${ALLOWED}")
string(REPLACE "|" ";" rooms "${ROOMS}")
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" libs "${LIBS}")
string(REPLACE "|" ";" library_headers "${LIBRARY_HEADERS}")
# Longest folders first, so that histview/parts wins over histview.
list(SORT rooms COMPARE STRING ORDER DESCENDING)

# The library whose header `include` names (by LIBRARY_HEADERS), in `out`; empty for none.
function(library_of include out)
  foreach(pair IN LISTS library_headers)
    string(FIND "${pair}" "=" eq)
    string(SUBSTRING "${pair}" 0 ${eq} header)
    math(EXPR after "${eq} + 1")
    string(SUBSTRING "${pair}" ${after} -1 library)
    string(FIND "${include}" "${header}" at)
    if(at EQUAL 0 AND (header MATCHES "/$" OR include STREQUAL header))
      set(${out} "${library}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The number of the line `line` of `content`, in `out`.
function(line_number content line out)
  string(FIND "${content}" "${line}" offset)
  string(SUBSTRING "${content}" 0 ${offset} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks number)
  math(EXPR number "${number} + 1")
  set(${out} ${number} PARENT_SCOPE)
endfunction()

set(failures "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  file(READ "${file}" content)
  get_filename_component(folder "${file}" DIRECTORY)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(open "${CMAKE_MATCH_1}")
    set(include "${CMAKE_MATCH_2}")
    # Resolve against the file's own folder first (the compiler's order for quotes).
    set(path "")
    if(EXISTS "${folder}/${include}")
      get_filename_component(abs "${folder}/${include}" ABSOLUTE)
      file(RELATIVE_PATH path "${SRC}" "${abs}")
    elseif(EXISTS "${SRC}/${include}")
      get_filename_component(abs "${SRC}/${include}" ABSOLUTE)
      file(RELATIVE_PATH path "${SRC}" "${abs}")
    else()
      # Not a file of src/: a library's header, or a generated one.
      library_of("${include}" library)
      if(NOT library STREQUAL "")
        list(FIND libs "${library}" at)
        if(at EQUAL -1)
          if(open STREQUAL "<")
            set(written "<${include}>")
          else()
            set(written "\"${include}\"")
          endif()
          line_number("${content}" "${line}" number)
          string(APPEND failures "  ${file}:${number}: #include ${written}: room ${ROOM} "
                 "may not use the library ${library}\n")
        endif()
      endif()
      continue()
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
      line_number("${content}" "${line}" number)
      string(APPEND failures
        "  ${file}:${number}: #include \"${include}\": room ${ROOM} may not use room ${target_room}\n")
    endif()
  endforeach()
endforeach()

if(NOT failures STREQUAL "")
  string(REPLACE ";" " " allowed_text "${allowed}")
  string(REPLACE ";" " " libs_text "${libs}")
  if(libs_text STREQUAL "")
    set(libs_text "none")
  endif()
  message(FATAL_ERROR "include against the grain of the rooms:\n${failures}"
          "room ${ROOM} may use only: ${allowed_text} (its USES in src/${ROOM}/CMakeLists.txt) "
          "and the libraries: ${libs_text} (its LIBS)")
endif()
