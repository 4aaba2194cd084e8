# Tests in a real terminal: the program runs in a pane of a private tmux server,
# keys typed with send-keys, the screen read with capture-pane.
add_executable(terminal_test
  ${CMAKE_CURRENT_SOURCE_DIR}/terminal_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/tmux_pane.cpp)
target_link_libraries(terminal_test PRIVATE test_support GTest::gtest_main)
gtest_discover_tests(terminal_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS terminal)

# Endings that leave the standard streams and the terminal whole: closed standard
# streams, signals that end the program, memory limits, the prompt's line.
add_executable(endings_test
  ${CMAKE_CURRENT_SOURCE_DIR}/endings_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/tmux_pane.cpp)
target_link_libraries(endings_test PRIVATE test_support GTest::gtest_main)
gtest_discover_tests(endings_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS terminal)

# The Windows program under wine where Windows differs: key events written into a
# console, break events, drives and printer ports.
add_executable(windows_test
  ${CMAKE_CURRENT_SOURCE_DIR}/windows_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/tmux_pane.cpp)
target_link_libraries(windows_test PRIVATE test_support GTest::gtest_main)
gtest_discover_tests(windows_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS terminal)
