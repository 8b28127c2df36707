# Cross build for IBM Z Linux (Debian's s390x), a big-endian machine, with
# g++-s390x-linux-gnu; the tests run under qemu-s390x.
set(D88_CROSS_TRIPLET s390x-linux-gnu)
set(D88_CROSS_PROCESSOR s390x)
set(D88_DEB_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
