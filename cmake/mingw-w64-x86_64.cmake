# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, package g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked statically, C and C++ runtimes included, so each .exe
# runs on its own. The test suite and the fuzzer are Linux-only and stay off.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELTRIX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELTRIX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELTRIX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PELTRIX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PELTRIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(PELTRIX_TESTS OFF CACHE BOOL "" FORCE)
set(PELTRIX_FUZZ OFF CACHE BOOL "" FORCE)
set(PELTRIX_BENCH OFF CACHE BOOL "" FORCE)
