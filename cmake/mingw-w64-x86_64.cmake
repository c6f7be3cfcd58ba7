# Cross-building for 64-bit Windows with Debian's mingw-w64: the POSIX
# thread variant of the compilers (the win32 one has no std::mutex or
# std::thread in C++20), and the runtime linked in statically, so that the
# executable needs no DLL but Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(AGE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${AGE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${AGE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${AGE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${AGE_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${AGE_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${AGE_MINGW_TRIPLE}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${AGE_MINGW_TRIPLE}-strip CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${AGE_MINGW_TRIPLE}-objcopy CACHE FILEPATH "")

# Headers and libraries come from the cross tree and from the prefixes the
# dependencies were built into (CMAKE_PREFIX_PATH), never from the build
# machine's /usr; the build machine's programs stay usable.
set(CMAKE_FIND_ROOT_PATH /usr/${AGE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
