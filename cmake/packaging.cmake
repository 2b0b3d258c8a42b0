# Installation and packages.
#
#   cmake --install build [--prefix /usr/local]   (make install)
#     bin/tamrix, share/man/man1/tamrix.1, share/doc/tamrix/{README.md,LICENSE}
#   cpack -G DEB                                   (make package)
#     the same under /usr, with the manual page compressed and the licence
#     as share/doc/tamrix/copyright, as Debian lays packages out
#   cpack -G ZIP in the Windows cross build         (make windows-package)
#     tamrix.exe, README.txt and LICENSE.txt with CR LF line ends
#
# Each part is an install component. A plain install takes the components
# that are not EXCLUDE_FROM_ALL; each package names its own list.

set(tamrix_summary "renew the search keys of a DOS BBS file database")
set(tamrix_description
  "Tamrix is a console tool for the sysop of a DOS bulletin-board system.
It renews the six search keys of every file record in the BBS file database
ALLFILES.DAT, in place, from the words of each file's description, leaving
out words that begin with a number and the words of the sysop's reject list
BADKEYS.LST. It works on the BBS files where they are (a mounted DOS disk
image, a directory shared with an emulator or a copy), maps DOS drive letters
to host directories, shows each file on an 80x25 colour screen, and can run
headless from cron. After a run, the BBS's own WCREPAIR rebuilds the indexes.
Tamrix is free software under the MIT licence.")

if(WIN32)
  # The zip: everything in one directory, the texts as Windows editors want them.
  install(TARGETS tamrix RUNTIME DESTINATION . COMPONENT program)
  set(windows_texts "")
  foreach(pair "README.md;README.txt" "LICENSE;LICENSE.txt")
    list(GET pair 0 source)
    list(GET pair 1 text)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/zip/${text}
      COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/${source} -DOUT=${CMAKE_BINARY_DIR}/zip/${text}
              -P ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
      DEPENDS ${CMAKE_SOURCE_DIR}/${source} ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
      COMMENT "Writing ${text} with CR LF line ends")
    list(APPEND windows_texts ${CMAKE_BINARY_DIR}/zip/${text})
  endforeach()
  add_custom_target(windows_texts ALL DEPENDS ${windows_texts})
  install(FILES ${windows_texts} DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};tamrix;program;/" "${CMAKE_BINARY_DIR};tamrix;windows;/")
else()
  include(GNUInstallDirs)
  install(TARGETS tamrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  install(FILES ${CMAKE_SOURCE_DIR}/doc/tamrix.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT readme)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)

  # For the Debian package: the manual page compressed (gzip -9n, so that the
  # same page always gives the same bytes) and the licence as the copyright
  # file.
  find_program(TAMRIX_GZIP gzip)
  if(TAMRIX_GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/deb/tamrix.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/deb
      COMMAND ${TAMRIX_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/doc/tamrix.1 > ${CMAKE_BINARY_DIR}/deb/tamrix.1.gz
      DEPENDS ${CMAKE_SOURCE_DIR}/doc/tamrix.1
      COMMENT "Compressing the manual page")
    add_custom_target(manual_page_gz ALL DEPENDS ${CMAKE_BINARY_DIR}/deb/tamrix.1.gz)
    install(FILES ${CMAKE_BINARY_DIR}/deb/tamrix.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian EXCLUDE_FROM_ALL)
  endif()
  # The copyright file in Debian's machine-readable form, the MIT licence
  # text as its body ("Expat" is Debian's name for that licence).
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
  file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE licence_lines)
  list(FILTER licence_lines EXCLUDE REGEX "^(MIT License|Copyright .*)$")
  string(CONCAT copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
                "Upstream-Name: tamrix\n\nFiles: *\nCopyright: 2026 the Tamrix authors\nLicense: Expat\n")
  set(started OFF)
  foreach(line IN LISTS licence_lines)
    if(line STREQUAL "")
      if(started)
        string(APPEND copyright " .\n")
      endif()
    else()
      set(started ON)
      string(APPEND copyright " ${line}\n")
    endif()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/deb/copyright "${copyright}")
  install(FILES ${CMAKE_BINARY_DIR}/deb/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

  set(CPACK_GENERATOR DEB)
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};tamrix;program;/" "${CMAKE_BINARY_DIR};tamrix;readme;/"
      "${CMAKE_BINARY_DIR};tamrix;debian;/")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the Tamrix authors")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${tamrix_description}")
endif()

set(CPACK_PACKAGE_NAME tamrix)
set(CPACK_PACKAGE_VENDOR "the Tamrix authors")
set(CPACK_PACKAGE_CONTACT "the Tamrix authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${tamrix_summary}")
set(CPACK_PACKAGE_DESCRIPTION "${tamrix_description}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)

