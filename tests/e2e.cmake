# End-to-end tests: the built program run as a process in a temporary folder, its
# standard output a pipe, so that it writes its final screen as text; the manual
# page's texts against the program's.
foreach(name driver listing manual)
  add_executable(e2e_${name}_test ${CMAKE_CURRENT_SOURCE_DIR}/${name}_test.cpp)
  target_link_libraries(e2e_${name}_test PRIVATE test_support GTest::gtest_main)
  target_compile_definitions(e2e_${name}_test PRIVATE
    DIRXLATE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    E2E_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/e2e")
  gtest_discover_tests(e2e_${name}_test DISCOVERY_TIMEOUT 60)
endforeach()
