# Unit tests of the core: the string operations, the text files, the screen model
# and the translation of listing lines, each linked against the library itself; and
# the documents' tables of run-time errors against the program's own list.
# The keys of a terminal's byte sequences are the POSIX layer's own; the Windows
# layer's writes on a pipe are tested under wine.
set(units strings text_files screen translate byte_words)
if(WIN32)
  list(APPEND units windows_write)
else()
  list(APPEND units keys error_tables)
endif()
foreach(unit IN LISTS units)
  add_executable(${unit}_test ${CMAKE_CURRENT_SOURCE_DIR}/${unit}_test.cpp)
  target_link_libraries(${unit}_test PRIVATE dirxlate_core test_files GTest::gtest_main)
  gtest_discover_tests(${unit}_test DISCOVERY_TIMEOUT 60)
endforeach()
if(NOT WIN32)
  target_compile_definitions(error_tables_test PRIVATE DIRXLATE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # A call that can stop the run, made from a file of the program that has no
  # location number, does not compile (the file lies outside the tests' folders).
  set(unnumbered ${PROJECT_BINARY_DIR}/location_check/unnumbered.cpp)
  file(WRITE ${unnumbered} "#include \"runtime/ending.hpp\"\nvoid Stop() { RuntimeErrorStop(5); }\n")
  add_test(NAME LocationNumbers.ACallFromAFileWithoutOneDoesNotCompile
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -I${PROJECT_SOURCE_DIR} ${unnumbered})
  set_tests_properties(LocationNumbers.ACallFromAFileWithoutOneDoesNotCompile PROPERTIES
    PASS_REGULAR_EXPRESSION "TheCallingFileNeedsANumberInNumberedFiles")
endif()
