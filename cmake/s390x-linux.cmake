# Cross-compiles for Linux on 64-bit big-endian IBM Z (Debian s390x) with Debian's
# s390x-linux-gnu cross compiler; programs and tests run under qemu-s390x
# (see linux-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(DIRXLATE_TRIPLET s390x-linux-gnu)
set(DIRXLATE_QEMU qemu-s390x)
set(DIRXLATE_LOADER ld64.so.1)
set(DIRXLATE_DEB_ARCH s390x)
set(DIRXLATE_MACHINE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
