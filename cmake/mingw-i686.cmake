# Cross build of listsync.exe, a 32-bit Windows console program, with the
# MinGW-w64 i686 tool chain:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
#
# The compilers of the "posix" thread model are used because the test code
# relies on std::mutex and std::this_thread, which the "win32" model of GCC
# 12 lacks; the program's own threads are still started with CreateThread by
# the platform layer. Everything is linked statically, so listsync.exe and
# listsync_tests.exe run alone on a Windows machine (or under wine, which
# runs the tests: see scripts/build-windows.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(LISTSYNC_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${LISTSYNC_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LISTSYNC_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LISTSYNC_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LISTSYNC_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test discovery and ctest run the Windows binaries through wine, in the
# wine prefix inside the build folder (scripts/build-windows.sh makes it).
find_program(LISTSYNC_WINE wine)
if(LISTSYNC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEARCH=win32
      WINEDEBUG=-all ${LISTSYNC_WINE})
endif()
