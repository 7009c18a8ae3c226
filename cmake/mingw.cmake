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

# ASLR with a relocation section to move the image by, and DEP; on 64-bit
# Windows ASLR over the whole address space too. Today's binutils default to
# them: named here so that a change of toolchain cannot drop them unseen.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--dynamicbase -Wl,--nxcompat")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--high-entropy-va")
endif()
