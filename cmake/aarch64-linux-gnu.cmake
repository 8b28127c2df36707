# Cross build for 64-bit ARM Linux (Debian's arm64) with g++-aarch64-linux-gnu;
# the tests run under qemu-aarch64.
set(D88_CROSS_TRIPLET aarch64-linux-gnu)
set(D88_CROSS_PROCESSOR aarch64)
set(D88_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
