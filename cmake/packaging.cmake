# Install rules and the Debian package (cpack -G DEB); for Windows, a ZIP package
# (cpack -G ZIP).
if(WIN32)
  # Everything in the package's top folder, for Windows users: dirxlate.exe, the
  # example listing (code page 437 with CR LF line ends, as it is in the source), a
  # README that starts with how to run the program in cmd and PowerShell, the manual
  # as text that speaks of Windows, and the LICENSE; every text file with CR LF.
  set(windows_docs ${PROJECT_BINARY_DIR}/windows)
  foreach(text packaging/windows/README.txt packaging/windows/dirxlate.txt LICENSE)
    get_filename_component(name ${text} NAME)
    configure_file(${PROJECT_SOURCE_DIR}/${text} ${windows_docs}/${name} @ONLY NEWLINE_STYLE CRLF)
  endforeach()
  install(TARGETS dirxlate RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/FILES.BBS
                ${windows_docs}/README.txt ${windows_docs}/dirxlate.txt ${windows_docs}/LICENSE
          DESTINATION .)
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

# Folders made by the install are rwxr-xr-x whatever the umask of the one who installs
# or packages; files are rw-r--r-- (install(FILES)) or rwxr-xr-x (the program).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A build folder configured before keeps the old default, whose host lintian rejects.
if(DIRXLATE_MAINTAINER STREQUAL "DIRXLATE maintainers <dirxlate@localhost>")
  unset(DIRXLATE_MAINTAINER CACHE)
endif()
set(DIRXLATE_MAINTAINER "DIRXLATE developers <dirxlate@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

# The manual page and the changelog are installed compressed with gzip -9n: no name
# and no time stamp in the gzip header, so the same page gives the same bytes.
find_program(DIRXLATE_GZIP gzip REQUIRED)
set(dirxlate_docs ${PROJECT_BINARY_DIR}/packaging)
add_custom_command(OUTPUT ${dirxlate_docs}/dirxlate.1.gz ${dirxlate_docs}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy
    ${PROJECT_SOURCE_DIR}/man/dirxlate.1 ${PROJECT_SOURCE_DIR}/packaging/changelog ${dirxlate_docs}
  COMMAND ${DIRXLATE_GZIP} -9nf ${dirxlate_docs}/dirxlate.1 ${dirxlate_docs}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/man/dirxlate.1 ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(dirxlate_docs ALL DEPENDS ${dirxlate_docs}/dirxlate.1.gz ${dirxlate_docs}/changelog.gz)

# The Debian copyright file, in the machine-readable format, with the holder and the
# license text taken from LICENSE: the text after the copyright line, each line
# indented by one blank and each empty line written as " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE dirxlate_license)
if(NOT dirxlate_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no 'Copyright (c) ...' line followed by the license text")
endif()
set(DIRXLATE_COPYRIGHT ${CMAKE_MATCH_1})
string(REPLACE "\n\n" "\n.\n" DIRXLATE_LICENSE_TEXT "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " DIRXLATE_LICENSE_TEXT "${DIRXLATE_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${dirxlate_docs}/copyright @ONLY)

install(TARGETS dirxlate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${dirxlate_docs}/dirxlate.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# A package whose version has no Debian revision (1.0.0, not 1.0.0-1) is a native
# one, and Debian names its changelog changelog.gz, not changelog.Debian.gz.
install(FILES ${dirxlate_docs}/copyright ${dirxlate_docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A static build: a tarball of the same tree with README and LICENSE beside the
# copyright file, under a top folder named for the machine, to be unpacked into
# /usr/local (tar -C /usr/local --strip-components=1 -xzf ...) or anywhere else.
if(DIRXLATE_STATIC)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_PACKAGE_NAME dirxlate)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(machine ${CMAKE_SYSTEM_PROCESSOR})
  if(DIRXLATE_MACHINE)
    set(machine ${DIRXLATE_MACHINE})
  endif()
  set(CPACK_PACKAGE_FILE_NAME dirxlate-${PROJECT_VERSION}-linux-${machine}-static)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

set(CPACK_PACKAGE_NAME dirxlate)
set(CPACK_PACKAGE_VENDOR "DIRXLATE")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${DIRXLATE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "translate a PCBoard FILES.BBS listing into FILES.DIR format")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The program in the package is stripped, as `cmake --install --strip` does.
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
if(CMAKE_CROSSCOMPILING)
  # A package for another Debian machine. dpkg-shlibdeps cannot be used: the cross
  # compiler's C library is not the target's libc6 package, which has the symbol
  # versions that dpkg-shlibdeps reads. The program links only the C library, and
  # the package depends on the libc6 that has the newest GLIBC_ version the program
  # uses, found when the package is made (cmake/deb-depends.cmake).
  if(NOT DIRXLATE_DEB_ARCH)
    message(FATAL_ERROR "the toolchain file names no Debian architecture (DIRXLATE_DEB_ARCH)")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DIRXLATE_DEB_ARCH})
  file(GENERATE OUTPUT ${dirxlate_docs}/deb-depends.cmake CONTENT
"set(DIRXLATE_PROGRAM \"$<TARGET_FILE:dirxlate>\")
set(DIRXLATE_READELF \"${CMAKE_READELF}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/deb-depends.cmake\")
")
  set(CPACK_PROJECT_CONFIG_FILE ${dirxlate_docs}/deb-depends.cmake)
elseif(DIRXLATE_DPKG_SHLIBDEPS AND DIRXLATE_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
