# Cross-compiles for another Linux machine with Debian's cross compiler for it,
# included by the toolchain file of each machine, which sets DIRXLATE_TRIPLET (the
# compiler's prefix and the folder of the target's C library), DIRXLATE_QEMU (the
# qemu-user program for the processor), DIRXLATE_LOADER (the target's dynamic
# loader), DIRXLATE_DEB_ARCH (Debian's name for the machine) and DIRXLATE_MACHINE
# (the machine's name in the static tarball's file name).
#
# The build's programs and tests run under qemu-user through the target's own
# loader, with the target's libraries. qemu's -L would serve the whole root folder
# from the target's folder, so that a name that exists in / but not there (an
# upper-cased absolute path, say) would not be found.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${DIRXLATE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DIRXLATE_TRIPLET}-g++)
set(CMAKE_AR ${DIRXLATE_TRIPLET}-gcc-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${DIRXLATE_TRIPLET}-gcc-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${DIRXLATE_TRIPLET}-strip CACHE FILEPATH "")

set(DIRXLATE_TARGET_LIBS /usr/${DIRXLATE_TRIPLET}/lib)
set(CMAKE_FIND_ROOT_PATH /usr/${DIRXLATE_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(DIRXLATE_QEMU_PROGRAM ${DIRXLATE_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${DIRXLATE_QEMU_PROGRAM} ${DIRXLATE_TARGET_LIBS}/${DIRXLATE_LOADER} --library-path ${DIRXLATE_TARGET_LIBS})
