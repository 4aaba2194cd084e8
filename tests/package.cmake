if(WIN32)
  # The ZIP package: what it holds, and the packaged program on the manual page's
  # example under wine.
  add_test(NAME package
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/zip_test.sh
      ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${CMAKE_CPACK_COMMAND} ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(package PROPERTIES TIMEOUT 120)
  return()
endif()
# The staged install, the manual page and the Debian package, for the machine the
# build is for; a cross build's programs run under its emulator.
set(deb_arch ${DIRXLATE_DEB_ARCH})
if(NOT deb_arch)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(emulator "")
if(CMAKE_CROSSCOMPILING)
  set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
add_test(NAME package
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh
    ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND} "${deb_arch}" ${emulator})
set_tests_properties(package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
