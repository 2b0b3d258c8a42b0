# Holds every file of src/ to the layer graph of cmake/layers.cmake: each
# header a file reaches, include by include, belongs to the file's own layer
# or to one its layer builds on (directly or through another). Only
# src/platform includes operating-system headers, and no file outside it
# reaches one through a platform header. Fails naming each file
# that breaks a rule, and for a header reached through another the include
# it came by.
#   cmake -DSOURCE_DIR=<tree holding src/> -P check_layering.cmake
cmake_minimum_required(VERSION 3.20)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/layers.cmake)
set(os_headers "unistd\\.h|fcntl\\.h|termios\\.h|signal\\.h|csignal|sys/|windows\\.h|dirent\\.h|poll\\.h|pthread\\.h|io\\.h")

# below_<layer>: the layer and every layer it builds on, directly or not
# (the layers are listed lowest first).
foreach(layer ${TAMRIX_LAYERS})
  set(below_${layer} ${layer})
  foreach(used ${TAMRIX_LAYER_${layer}_USES})
    list(APPEND below_${layer} ${below_${used}})
  endforeach()
  list(REMOVE_DUPLICATES below_${layer})
endforeach()

# includes_<id>: the headers of the layers that a file (by its name under
# src/) includes, as written; os_<id>: the first OS header it includes.
macro(read_includes name)
  string(MAKE_C_IDENTIFIER "${name}" id)
  if(NOT DEFINED includes_${id})
    set(includes_${id} "")
    set(os_${id} "")
    if(EXISTS ${SOURCE_DIR}/src/${name})
      file(STRINGS ${SOURCE_DIR}/src/${name} os_${id} LIMIT_COUNT 1
           REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${os_headers})")
      file(STRINGS ${SOURCE_DIR}/src/${name} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^/\"]+/")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
        string(REGEX MATCH "^[^/]+" used "${header}")
        if(used IN_LIST TAMRIX_LAYERS)
          list(APPEND includes_${id} ${header})
        endif()
      endforeach()
    endif()
  endif()
endmacro()

set(bad "")
foreach(layer ${TAMRIX_LAYERS})
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/${layer}/*.h
       ${SOURCE_DIR}/src/${layer}/*.cc)
  foreach(name ${files})
    if(NOT layer STREQUAL "platform")
      file(STRINGS ${SOURCE_DIR}/src/${name} lines
           REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${os_headers})")
      foreach(line ${lines})
        list(APPEND bad "src/${name}: an OS header outside src/platform: ${line}")
      endforeach()
    endif()
    # Every header reached from the file, breadth first, each with the
    # file's own include it was reached through.
    read_includes(${name})
    set(queue "")
    foreach(header ${includes_${id}})
      list(APPEND queue "${header}|${header}")
    endforeach()
    set(seen ${name})
    while(queue)
      list(POP_FRONT queue entry)
      string(REPLACE "|" ";" entry "${entry}")
      list(GET entry 0 header)
      list(GET entry 1 through)
      if(header IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${header})
      string(REGEX MATCH "^[^/]+" used "${header}")
      if(NOT used IN_LIST below_${layer})
        if(header STREQUAL through)
          list(APPEND bad "src/${name}: includes ${header}, and ${layer} does not build on ${used}")
        else()
          list(APPEND bad "src/${name}: reaches ${header} through ${through}, and ${layer} does not build on ${used}")
        endif()
      endif()
      set(reached ${header})
      read_includes(${header})  # (sets header and used, as a macro)
      if(os_${id} AND NOT layer STREQUAL "platform")
        list(APPEND bad "src/${name}: reaches an OS header through ${through} (${reached}: ${os_${id}})")
      endif()
      foreach(next ${includes_${id}})
        list(APPEND queue "${next}|${through}")
      endforeach()
    endwhile()
  endforeach()
endforeach()

if(bad)
  foreach(line ${bad})
    message("${line}")
  endforeach()
  list(LENGTH bad count)
  message(FATAL_ERROR "Layering broken: ${count} includes")
endif()
message(STATUS "layering ok")
