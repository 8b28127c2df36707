# Cross build for another Linux architecture with Debian's cross compilers,
# included by cmake/aarch64-linux-gnu.cmake and cmake/s390x-linux-gnu.cmake,
# which set D88_CROSS_TRIPLET, D88_CROSS_PROCESSOR and D88_DEB_ARCH. The
# programs run under qemu's user-mode emulator, which CTest puts in front of
# every test program; no binfmt_misc registration is needed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${D88_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${D88_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${D88_CROSS_TRIPLET}-g++)

# The target's C library and loader, from Debian's libc6-*-cross packages.
set(D88_CROSS_SYSROOT /usr/${D88_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${D88_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user finds the target's loader and shared libraries under -L.
find_program(D88_QEMU qemu-${D88_CROSS_PROCESSOR})
if(D88_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${D88_QEMU} -L ${D88_CROSS_SYSROOT})
endif()
