# The program's sources, listed once: the program's own build, its tests and the fuzz
# targets (a project of their own) each include this file and build their library of
# the program's code from DIRXLATE_CORE_SOURCES with their own compiler and flags.
# The system layer is one source per system; the process's entry point belongs to
# it and, with driver/main.cpp, makes the program alone.
get_filename_component(dirxlate_root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
if(WIN32)
  set(dirxlate_system windows)
else()
  set(dirxlate_system posix)
endif()
set(DIRXLATE_CORE_SOURCES
  sys/${dirxlate_system}.cpp
  sys/terminal_keys.cpp
  sys/wildcards.cpp
  runtime/strings.cpp
  runtime/chunk_marks.cpp
  runtime/ending.cpp
  io/input_listing.cpp
  io/output_listing.cpp
  io/console.cpp
  io/keyboard.cpp
  translate/classify.cpp
  translate/entry.cpp
  driver/driver.cpp
  driver/finish.cpp
)
set(DIRXLATE_ENTRY_SOURCES driver/main.cpp sys/${dirxlate_system}_main.cpp)
list(TRANSFORM DIRXLATE_CORE_SOURCES PREPEND ${dirxlate_root}/)
list(TRANSFORM DIRXLATE_ENTRY_SOURCES PREPEND ${dirxlate_root}/)
