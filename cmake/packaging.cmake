# Install rules and the Debian package (cpack -G DEB); for Windows, a ZIP package
# (cpack -G ZIP).
if(WIN32)
  # Everything in the package's top folder: dirxlate.exe, the README, the LICENSE
  # and the manual page as plain text for readers without man.
  find_program(DIRXLATE_GROFF groff REQUIRED)
  set(manual_text ${PROJECT_BINARY_DIR}/dirxlate.txt)
  add_custom_command(OUTPUT ${manual_text}
    COMMAND ${DIRXLATE_GROFF} -man -Tutf8 -P-cbou ${PROJECT_SOURCE_DIR}/man/dirxlate.1 > ${manual_text}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/dirxlate.1 VERBATIM)
  add_custom_target(manual_text ALL DEPENDS ${manual_text})
  install(TARGETS dirxlate RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${manual_text} DESTINATION .)
  if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  endif()
  set(CPACK_PACKAGE_NAME dirxlate)
  set(CPACK_PACKAGE_VENDOR "DIRXLATE")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME dirxlate-${PROJECT_VERSION}-win64)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)

install(TARGETS dirxlate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/dirxlate.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(DIRXLATE_MAINTAINER "DIRXLATE maintainers <dirxlate@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME dirxlate)
set(CPACK_PACKAGE_VENDOR "DIRXLATE")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${DIRXLATE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "translate a PCBoard FILES.BBS listing into FILES.DIR format")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DIRXLATE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description; CPack puts the summary line in front of it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "dirxlate reads a file listing of a bulletin-board system in PCBoard
FILES.BBS format and writes it in FILES.DIR format: every file entry
becomes one line that starts with the full path of the file, long
descriptions are cut at blanks into description lines, continuation
lines become description lines and headings become comment lines.
It shows its progress on a DOS-style text screen and stops on the
Escape key.")

# Dependencies from the libraries the program really links, when dpkg-shlibdeps
# (and file, which CPack uses to find the programs) are there; otherwise the C and
# C++ runtime libraries.
find_program(DIRXLATE_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(DIRXLATE_FILE file)
if(DIRXLATE_DPKG_SHLIBDEPS AND DIRXLATE_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
