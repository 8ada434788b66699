# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread model: std::thread),
# linked statically into one executable that needs no DLL of ours. Programs built here (the database
# generator, the tests) run under Wine.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVARO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVARO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVARO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVARO_MINGW_PREFIX}-windres)

# Headers, libraries and packages of the target only from the mingw sysroot and the roots given on the
# command line as CMAKE_FIND_ROOT_PATH (the cross-built dependencies); programs from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TOVARO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Wine runs what the build and ctest start; TOVARO_WINE overrides the command (e.g. a wine64 path).
if(NOT DEFINED TOVARO_WINE)
  find_program(TOVARO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
endif()
if(TOVARO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVARO_WINE})
endif()
