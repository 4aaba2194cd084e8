# Cross-compiles for Linux on 32-bit x86 (Debian i386) with Debian's
# i686-linux-gnu cross compiler; programs and tests run under qemu-i386
# (see linux-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DIRXLATE_TRIPLET i686-linux-gnu)
set(DIRXLATE_QEMU qemu-i386)
set(DIRXLATE_LOADER ld-linux.so.2)
set(DIRXLATE_DEB_ARCH i386)
set(DIRXLATE_MACHINE i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
