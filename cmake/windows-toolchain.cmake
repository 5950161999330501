# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX
# thread model, whose C++ runtime has std::thread and std::mutex).  The
# build-time tools are Windows programs too: they run under wine, through
# scripts/wine-run.sh (set as the emulator in cmake/Crt16Windows.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CRT16_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CRT16_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CRT16_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${CRT16_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CRT16_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
