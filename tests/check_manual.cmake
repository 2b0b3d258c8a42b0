# The documents against the program. The manual page PAGE renders without a
# single warning (groff -ww, or mandoc -Tlint where groff is missing); every
# option in the option list of PROGRAM --help stands in its rendered text
# (and in README's option table, if it has one); its exit-status table holds
# exactly the exit statuses of the program (the constants of RUN_H) and
# 128+N, as does the status list of WINDOWS_README; every version it names
# ("Tamrix 1.0", its title line among them) is VERSION, the project's.
# README, PAGE and WINDOWS_README keep to their lengths: 250, 450 and 150
# lines.
#   cmake -DPAGE=tamrix.1 -DREADME=README.md -DWINDOWS_README=README-windows.txt
#         -DRUN_H=src/run/run.h -DPROGRAM=tamrix -DVERSION=1.0 -DGROFF=groff
#         [-DMANDOC=mandoc] -P check_manual.cmake
foreach(pair "README;250" "PAGE;450" "WINDOWS_README;150")
  list(GET pair 0 document)
  list(GET pair 1 limit)
  file(READ ${${document}} text)
  string(REGEX MATCHALL "\n" ends "${text}")
  list(LENGTH ends count)
  if(count GREATER limit)
    message(FATAL_ERROR "${${document}} is ${count} lines, more than ${limit}")
  endif()
endforeach()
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
# The option list: the lines that begin with two blanks and a '-', each
# option as typed before its description.
string(REGEX MATCHALL "\n  -[^\n]*" option_lines "${help}")
set(options "")
foreach(line ${option_lines})
  string(REGEX REPLACE "^\n  ([^ ]+( [A-Z]+)?(, [^ ]+( [A-Z]+)?)*)  .*" "\\1" typed "${line}")
  string(REGEX MATCHALL "--?[a-zA-Z][a-z-]*" names "${typed}")
  list(APPEND options ${names})
endforeach()
list(REMOVE_DUPLICATES options)
if(NOT options)
  message(FATAL_ERROR "${PROGRAM} --help has no option list")
endif()
file(STRINGS ${README} readme_table REGEX "^\\| `-")
string(REPLACE ";" "\n" readme_table "${readme_table}")
# The rendered page (text), and README's option table where it has one.
foreach(document text readme_table)
  set(missing "")
  foreach(option ${options})
    if(NOT "${${document}}" STREQUAL "" AND
       NOT "${${document}}" MATCHES "(^|[^-a-zA-Z])${option}([^-a-zA-Z]|$)")
      list(APPEND missing ${option})
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "options of --help missing from ${document} (${PAGE}, ${README}): ${missing}")
  endif()
endforeach()

# The exit statuses: the program's constants and 128+N (a signal N).
file(STRINGS ${RUN_H} constants REGEX "^constexpr int kExit[A-Za-z]+ = [0-9]+;")
set(statuses "")
foreach(line ${constants})
  string(REGEX REPLACE ".* = ([0-9]+);" "\\1" status "${line}")
  list(APPEND statuses ${status})
endforeach()
list(APPEND statuses 128+N)
list(SORT statuses)
# A section: TEXT from the line HEADING up to the first END after it.
function(section text heading end out)
  string(FIND "${text}" "${heading}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no ${heading} found")
  endif()
  string(SUBSTRING "${text}" ${at} -1 rest)
  string(LENGTH "${heading}" skip)
  string(SUBSTRING "${rest}" ${skip} -1 rest)
  string(FIND "${rest}" "${end}" stop)
  string(SUBSTRING "${rest}" 0 ${stop} rest)
  set(${out} "\n${rest}" PARENT_SCOPE)
endfunction()
section("${source}" "\n.SH EXIT STATUS\n" "\n.SH " table)
string(REGEX MATCHALL "\n\\.TP\n\\.BR? [0-9][0-9+]*( N)?" entries "${table}")
set(page_statuses "")
foreach(entry ${entries})
  string(REGEX REPLACE ".*\\.BR? " "" status "${entry}")
  string(REPLACE " " "" status "${status}")
  list(APPEND page_statuses ${status})
endforeach()
list(SORT page_statuses)
if(NOT page_statuses STREQUAL statuses)
  message(FATAL_ERROR "${PAGE}'s EXIT STATUS table lists ${page_statuses}; the program's are ${statuses}")
endif()
# README.txt's list: a status at the start of each line of its section,
# which ends at two empty lines.
file(READ ${WINDOWS_README} windows_text)
section("${windows_text}" " Exit status\n" "\n\n\n" block)
string(REGEX MATCHALL "\n    [0-9][0-9+N]* " entries "${block}")
set(windows_statuses "")
foreach(entry ${entries})
  string(STRIP "${entry}" status)
  list(APPEND windows_statuses ${status})
endforeach()
list(SORT windows_statuses)
set(expected ${statuses})
list(REMOVE_ITEM expected 128+N)
list(APPEND expected 130)
list(SORT expected)
if(NOT windows_statuses STREQUAL expected)
  message(FATAL_ERROR "${WINDOWS_README}'s exit statuses are ${windows_statuses}; the program's on Windows are ${expected}")
endif()
list(LENGTH options count)
message(STATUS "documents ok: within their lengths, the manual page without warnings, "
               "all ${count} options of --help in it, its exit statuses the program's")
