# The layers of src/, lowest first. A file may include the headers of its own
# layer and of those below it, never of one above; src/keys, the pure key
# logic, includes nothing from console/ or platform/ either. Only
# src/platform includes operating-system headers. Fails naming each file
# that breaks a rule.
#   cmake -DSOURCE_DIR=<tree holding src/> -P check_layering.cmake
cmake_minimum_required(VERSION 3.20)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(layers base console platform bbs keys run)
set(os_headers "unistd\\.h|fcntl\\.h|termios\\.h|signal\\.h|csignal|sys/|windows\\.h|dirent\\.h|poll\\.h|pthread\\.h|io\\.h")
set(keys_must_not_use console platform)

set(bad "")
foreach(dir ${layers})
  list(FIND layers ${dir} rank)
  file(GLOB_RECURSE files ${SOURCE_DIR}/src/${dir}/*.h ${SOURCE_DIR}/src/${dir}/*.cc)
  foreach(f ${files})
    file(RELATIVE_PATH name ${SOURCE_DIR} ${f})
    if(NOT dir STREQUAL "platform")
      file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${os_headers})")
      foreach(line ${lines})
        list(APPEND bad "${name}: an OS header outside src/platform: ${line}")
      endforeach()
    endif()
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^/\"]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^/\"]+)/.*$" "\\1" used "${line}")
      list(FIND layers ${used} used_rank)
      # keys/new_keys.h, the one key type the records take, depends on nothing.
      if(used_rank GREATER rank AND NOT line MATCHES "\"keys/new_keys\\.h\"")
        list(APPEND bad "${name}: a header of a higher layer (${used} above ${dir}): ${line}")
      elseif(dir STREQUAL "keys" AND used IN_LIST keys_must_not_use)
        list(APPEND bad "${name}: the key logic uses ${used}: ${line}")
      endif()
    endforeach()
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
