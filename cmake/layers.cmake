# The layers of src/: the sources of each, and the layers each one builds on
# directly, lowest first. The build makes each layer a library of its
# sources, linked to the layers it builds on; tests/check_layering.cmake
# holds every file to the graph: a file may include the headers of its own
# layer and of the layers it builds on, directly or through them, and no
# other. Sources are named one by one, the host's own (platform/posix,
# platform/windows) apart.
set(TAMRIX_LAYERS base keys console terminal platform bbs run)

set(TAMRIX_LAYER_base_USES "")
set(TAMRIX_LAYER_base_SOURCES
  base/failure.cc)

set(TAMRIX_LAYER_keys_USES base)
set(TAMRIX_LAYER_keys_SOURCES
  keys/reject_set.cc
  keys/screening.cc
  keys/words.cc)

set(TAMRIX_LAYER_console_USES base)
set(TAMRIX_LAYER_console_SOURCES
  console/console.cc
  console/numbers.cc)

# The terminal's pure code: cells to bytes, code page 437 and UTF-8, bytes
# to keys, the pacing of frames. No OS header.
set(TAMRIX_LAYER_terminal_USES base)
set(TAMRIX_LAYER_terminal_SOURCES
  terminal/ansi_renderer.cc
  terminal/cp437.cc
  terminal/frame_queue.cc
  terminal/key_decoder.cc
  terminal/utf8.cc)

# The host: files, the terminal, signals and the process, over each host's
# system calls (platform/posix, platform/windows).
set(TAMRIX_LAYER_platform_USES terminal base)
set(TAMRIX_LAYER_platform_SOURCES
  platform/error_line.cc
  platform/files.cc
  platform/terminal.cc)
set(TAMRIX_LAYER_platform_posix_SOURCES
  platform/posix/calls.cc
  platform/posix/dos_path.cc
  platform/posix/files.cc
  platform/posix/io.cc
  platform/posix/process.cc
  platform/posix/signals.cc
  platform/posix/terminal.cc)
set(TAMRIX_LAYER_platform_windows_SOURCES
  platform/windows/calls.cc
  platform/windows/console_cells.cc
  platform/windows/console_writer.cc
  platform/windows/files.cc
  platform/windows/io.cc
  platform/windows/keys.cc
  platform/windows/process.cc
  platform/windows/signals.cc
  platform/windows/terminal.cc
  platform/windows/text.cc)

set(TAMRIX_LAYER_bbs_USES platform keys)
set(TAMRIX_LAYER_bbs_SOURCES
  bbs/bbs_config.cc
  bbs/csv.cc
  bbs/file_database.cc
  bbs/reject_list.cc)

# Everything but the program's main (src/run/main.cc).
set(TAMRIX_LAYER_run_USES bbs console platform terminal keys base)
set(TAMRIX_LAYER_run_SOURCES
  run/change_list.cc
  run/file_pass.cc
  run/panel.cc
  run/restore.cc
  run/run.cc
  run/start_screen.cc)

# Libraries tamrix_<layer> (name_prefix tamrix_) of the layers' sources for
# `host`, compiled with the options given after it.
function(tamrix_layer_libraries name_prefix host)
  foreach(layer ${TAMRIX_LAYERS})
    set(sources ${TAMRIX_LAYER_${layer}_SOURCES} ${TAMRIX_LAYER_${layer}_${host}_SOURCES})
    list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/)
    add_library(${name_prefix}${layer} STATIC ${sources})
    target_include_directories(${name_prefix}${layer} PUBLIC ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src)
    if(ARGN)
      target_compile_options(${name_prefix}${layer} PRIVATE ${ARGN})
    endif()
    list(TRANSFORM TAMRIX_LAYER_${layer}_USES PREPEND ${name_prefix} OUTPUT_VARIABLE used)
    target_link_libraries(${name_prefix}${layer} PUBLIC ${used})
  endforeach()
endfunction()
