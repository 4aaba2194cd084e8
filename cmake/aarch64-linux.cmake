# Cross-compiles for Linux on 64-bit ARM (Debian arm64) with Debian's
# aarch64-linux-gnu cross compiler; programs and tests run under qemu-aarch64
# (see linux-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DIRXLATE_TRIPLET aarch64-linux-gnu)
set(DIRXLATE_QEMU qemu-aarch64)
set(DIRXLATE_LOADER ld-linux-aarch64.so.1)
set(DIRXLATE_DEB_ARCH arm64)
set(DIRXLATE_MACHINE aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
