# The manual page PAGE: it renders without a single warning (groff -ww, or
# mandoc -Tlint where groff is missing), every option that PROGRAM --help
# names stands in its rendered text, and every version it names ("Tamrix
# 1.0", its title line among them) is VERSION, the project's.
#   cmake -DPAGE=tamrix.1 -DPROGRAM=tamrix -DVERSION=1.0 -DGROFF=groff [-DMANDOC=mandoc]
#         -P check_manual.cmake
file(READ ${PAGE} source)
string(REGEX MATCH "\n\\.TH [^\n]*" title "${source}")
string(STRIP "${title}" title)
string(REGEX MATCHALL "Tamrix [0-9][0-9.]*" versions "${source}")
list(REMOVE_DUPLICATES versions)
if(NOT title MATCHES "\"Tamrix ${VERSION}\"" OR NOT versions STREQUAL "Tamrix ${VERSION}")
  message(FATAL_ERROR "${PAGE} names ${versions} (title: ${title}), the project is at ${VERSION}")
endif()
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "groff -man -ww finds fault with ${PAGE} (status ${status}):\n${out}${err}")
  endif()
  # Plain text, no hyphenation, long lines: each option on one line as typed.
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou -rHY=0 -rLL=200n ${PAGE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
elseif(MANDOC)
  execute_process(COMMAND ${MANDOC} -Tlint ${PAGE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "mandoc -Tlint finds fault with ${PAGE} (status ${status}):\n${out}${err}")
  endif()
  execute_process(COMMAND ${MANDOC} -Tascii -Owidth=200 ${PAGE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
  string(REGEX REPLACE ".\b" "" text "${text}")
else()
  message(FATAL_ERROR "neither groff nor mandoc found: tools/install-deps test installs groff")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "rendering ${PAGE} failed (status ${status}): ${err}")
endif()

execute_process(COMMAND ${PROGRAM} --help RESULT_VARIABLE status OUTPUT_VARIABLE help)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with status ${status}")
endif()
string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
list(REMOVE_DUPLICATES options)
if(NOT options)
  message(FATAL_ERROR "${PROGRAM} --help names no option")
endif()
set(missing "")
foreach(option ${options})
  string(FIND "${text}" "${option}" at)
  if(at EQUAL -1)
    list(APPEND missing ${option})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "options of --help missing from ${PAGE}: ${missing}")
endif()
list(LENGTH options count)
message(STATUS "manual page ok: no warnings, all ${count} options of --help in it")
