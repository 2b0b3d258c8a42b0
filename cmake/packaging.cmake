# Installation and the Windows zip.
#
#   cmake --install build [--prefix /usr/local]   (make install)
#     bin/tamrix, share/man/man1/tamrix.1, share/doc/tamrix/{README.md,LICENSE}
#     and the guides (doc/*.md)
#   cpack -G ZIP in the Windows cross build         (make windows-package)
#     tamrix.exe, README.txt (the Windows sysop's own, doc/README-windows.txt),
#     the guides that hold for Windows as .txt and LICENSE.txt, with CR LF
#     line ends
#
# Each part is an install component. A plain install takes the components
# that are not EXCLUDE_FROM_ALL; the zip names its own list. The Debian
# package is built by debian/rules, which installs the component "program"
# and leaves the manual page and the documents to debhelper.

if(WIN32)
  # The zip: everything in one directory, the texts as Windows editors want them.
  install(TARGETS tamrix RUNTIME DESTINATION . COMPONENT program)
  set(windows_texts "")
  foreach(pair "doc/README-windows.txt;README.txt" "doc/review-and-undo.md;review-and-undo.txt"
               "doc/guarantees.md;guarantees.txt" "LICENSE;LICENSE.txt")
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
  set(CPACK_PACKAGE_NAME tamrix)
  set(CPACK_PACKAGE_VENDOR "the Tamrix authors")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "renew the search keys of a DOS BBS file database")
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
  include(CPack)
else()
  include(GNUInstallDirs)
  install(TARGETS tamrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  install(FILES ${CMAKE_SOURCE_DIR}/doc/tamrix.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/doc/setups.md
                ${CMAKE_SOURCE_DIR}/doc/guarantees.md ${CMAKE_SOURCE_DIR}/doc/review-and-undo.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT readme)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)
endif()

