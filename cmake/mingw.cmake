# Cross-compiles the Windows program with Debian's MinGW-w64 for the target
# triplet TREZ_MINGW, set by the toolchain file that includes this one. The
# posix flavour, for the standard library's threads and mutexes (linked
# statically like the rest of the runtime).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TREZ_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TREZ_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TREZ_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TREZ_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
