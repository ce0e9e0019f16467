# Cross compiling for 64-bit Windows with Debian's mingw-w64 (POSIX threads) and running the
# results under Wine.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QM_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QM_MINGW_TRIPLET}-windres)

# Libraries and headers come from the cross toolchain's own tree; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QM_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# try_run, add_test on executable targets and test discovery run the programs through Wine.
# The prefix (and with it WINEPREFIX) lives in the build folder: see cmake/Wine.cmake.
find_program(QM_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT QM_WINE64)
  find_program(QM_WINE64 NAMES wine64)
endif()
if(QM_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QM_WINE64}")
endif()
