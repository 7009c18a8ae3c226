# The compiler and linker flags Debian builds its packages with, asked of
# dpkg-buildflags as debhelper does: hardening (PIE, stack protector,
# _FORTIFY_SOURCE, RELRO, immediate binding) and the build path mapped out of
# the binary. CMake reads no CPPFLAGS, so they join the compiler flags here.
find_program(TREZ_DPKG_BUILDFLAGS_EXE dpkg-buildflags)
if(NOT TREZ_DPKG_BUILDFLAGS_EXE)
  message(FATAL_ERROR "TREZ_DPKG_BUILDFLAGS is on but dpkg-buildflags is missing: "
                      "install dpkg-dev, or configure with -DTREZ_DPKG_BUILDFLAGS=OFF")
endif()
# Immediate binding is not in dpkg's default set; a maintainer's own choice in
# the environment wins.
if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(trez_maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
else()
  set(trez_maint_options "hardening=+all")
endif()
foreach(var CPPFLAGS CXXFLAGS LDFLAGS)
  # Run from the source folder: its path is the one the flags map to ".".
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${trez_maint_options}
            ${TREZ_DPKG_BUILDFLAGS_EXE} --get ${var}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE trez_${var} OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${var} failed")
  endif()
endforeach()
set(trez_flags "${trez_CPPFLAGS} ${trez_CXXFLAGS}")
# A build folder outside the sources: its path leaves the binary too, or two
# folders give two build-ids.
cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${CMAKE_BINARY_DIR}" NORMALIZE trez_inside)
if(NOT trez_inside)
  string(APPEND trez_flags " -ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
endif()
string(APPEND CMAKE_CXX_FLAGS " ${trez_flags}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${trez_LDFLAGS}")
endforeach()
message(STATUS "dpkg-buildflags (${trez_maint_options}): ${trez_flags} ${trez_LDFLAGS}")
