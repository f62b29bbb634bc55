# 64-bit Windows with Debian's mingw-w64 cross compiler (posix threads, for
# std::thread and std::mutex). Every program is linked statically, so that
# the .exe files need no DLL beyond those Windows itself has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZOKA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZOKA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZOKA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZOKA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZOKA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread inside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
