# Cross-compiles for Linux on 32-bit ARM with hardware floating point (Debian
# armhf) with Debian's arm-linux-gnueabihf cross compiler; programs and tests run
# under qemu-arm (see linux-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(DIRXLATE_TRIPLET arm-linux-gnueabihf)
set(DIRXLATE_QEMU qemu-arm)
set(DIRXLATE_LOADER ld-linux-armhf.so.3)
set(DIRXLATE_DEB_ARCH armhf)
set(DIRXLATE_MACHINE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
