# The program against file-system faults, signals and every kind of ending, and
# against folders and files that the file system gives it, run as a real process.
foreach(name faults nothing_lost file_system)
  add_executable(${name}_test ${CMAKE_CURRENT_SOURCE_DIR}/${name}_test.cpp)
  target_link_libraries(${name}_test PRIVATE test_support GTest::gtest_main)
  gtest_discover_tests(${name}_test DISCOVERY_TIMEOUT 60)
endforeach()
