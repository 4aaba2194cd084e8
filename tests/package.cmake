# The staged install, the manual page and the Debian package.
add_test(NAME package
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh
    ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND})
set_tests_properties(package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
