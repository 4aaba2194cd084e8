# Unit tests of the core: the string operations, the text files, the screen model
# and the translation of listing lines, each linked against the library itself.
# The keys of a terminal's byte sequences are the POSIX layer's own; the Windows
# layer's writes on a pipe are tested under wine.
set(units strings text_files screen translate byte_words)
if(WIN32)
  list(APPEND units windows_write)
else()
  list(APPEND units keys)
endif()
foreach(unit IN LISTS units)
  add_executable(${unit}_test ${CMAKE_CURRENT_SOURCE_DIR}/${unit}_test.cpp)
  target_link_libraries(${unit}_test PRIVATE dirxlate_core test_files GTest::gtest_main)
  gtest_discover_tests(${unit}_test DISCOVERY_TIMEOUT 60)
endforeach()
