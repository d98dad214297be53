# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compiler
# (package g++-mingw-w64-x86-64-posix). Programs built here run on Linux
# through Wine, which is what CTest and test discovery use.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(korvalin_mingw_prefix x86_64-w64-mingw32)
# The posix threads flavour: its C++ library has std::thread and std::mutex.
find_program(CMAKE_CXX_COMPILER NAMES ${korvalin_mingw_prefix}-g++-posix REQUIRED)
# GoogleTest's project also asks for a C compiler.
find_program(CMAKE_C_COMPILER NAMES ${korvalin_mingw_prefix}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${korvalin_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${korvalin_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in, the thread library included, so that each .exe runs
# on a bare Windows without the compiler's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(korvalin_wine NAMES wine wine64 wine-stable PATHS /usr/lib/wine)
if(korvalin_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${korvalin_wine})
endif()
