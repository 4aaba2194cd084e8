# Unit tests of the core: the string operations, the text files, the screen model
# and the translation of listing lines, each linked against the library itself.
foreach(unit strings text_files screen translate keys)
  add_executable(${unit}_test ${CMAKE_CURRENT_SOURCE_DIR}/${unit}_test.cpp)
  target_link_libraries(${unit}_test PRIVATE dirxlate_core test_support GTest::gtest_main)
  gtest_discover_tests(${unit}_test DISCOVERY_TIMEOUT 60)
endforeach()
