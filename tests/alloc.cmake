# Speed work must change nothing: the per-line path takes no memory from the heap
# (the driver runs in-process with counting replacements of the global allocation
# functions), and the translation and final screen of two generated listings stay
# the bytes they were before any tuning.
#
# Run with "cmake -P" this file is the second test itself (GENERATOR, PROGRAM, DIR,
# and EMULATOR, which runs the programs of a Windows build).
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.20)
  set(expected
    "mixed.dir a42d7356da1edbc70de763d7bf9eaf08f1002fd76611d78ed13db6e27e0115df"
    "mixed.screen 188d9ae58223e4391f0022b6150753dd8205ae41d96e9f7cb0870f72db6fe80f"
    "wrap.dir 323f0acc8f03e17436c0d3898d83e0ed82362168fd0f2d828f7ec9e963a4b83b"
    "wrap.screen 9a94cfe07d58f5e06067de5a79b542f6a0092e9cce6ce36ec9ecaaf44392f33b")
  file(REMOVE_RECURSE "${DIR}")
  file(MAKE_DIRECTORY "${DIR}")
  foreach(kind mixed wrap)
    set(mode "")
    if(kind STREQUAL "wrap")
      set(mode --wrap)
    endif()
    execute_process(COMMAND ${EMULATOR} "${GENERATOR}" --seed 2 ${mode} --bytes 4000000 ${kind}.bbs
                    WORKING_DIRECTORY "${DIR}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${kind}.bbs ${kind}.dir WORKING_DIRECTORY "${DIR}"
                    INPUT_FILE /dev/null OUTPUT_FILE "${DIR}/${kind}.screen" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${kind}: exit status ${status}")
    endif()
  endforeach()
  foreach(entry IN LISTS expected)
    string(REPLACE " " ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 sum)
    file(SHA256 "${DIR}/${name}" actual)
    if(NOT actual STREQUAL sum)
      message(FATAL_ERROR "${name} changed: sha256 ${actual}, was ${sum}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${DIR}")
  return()
endif()

# The allocations are counted through glibc's own functions, with a pseudo-terminal
# for the live display: a POSIX test.
if(NOT WIN32)
  add_executable(alloc_test ${CMAKE_CURRENT_SOURCE_DIR}/alloc_test.cpp)
  target_link_libraries(alloc_test PRIVATE dirxlate_core test_support GTest::gtest_main)
  gtest_discover_tests(alloc_test DISCOVERY_TIMEOUT 60)
endif()

add_executable(gen_listing ${PROJECT_SOURCE_DIR}/bench/gen_listing.cpp)
add_test(NAME generated_listings_unchanged
         COMMAND ${CMAKE_COMMAND} -DGENERATOR=$<TARGET_FILE:gen_listing> -DPROGRAM=$<TARGET_FILE:dirxlate>
                 "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 -DDIR=${CMAKE_CURRENT_BINARY_DIR}/generated_listings -P ${CMAKE_CURRENT_LIST_FILE})
