# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers. The
# programs run under Wine, which CTest puts in front of every test program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(D88_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model gives GoogleTest the whole C++ thread library.
set(CMAKE_C_COMPILER ${D88_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${D88_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${D88_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${D88_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the .exe files need no MinGW DLLs beside them, under Wine or
# on a user's machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian keeps the 64-bit loader outside PATH, behind the "wine" wrapper
# script; calling it directly saves a shell per test run.
find_program(D88_WINE NAMES wine64 wine HINTS /usr/lib/wine)
if(D88_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${D88_WINE})
endif()
