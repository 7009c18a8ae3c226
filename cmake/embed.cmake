# Build-time embedding: every listed file becomes a named byte array in a
# generated source, so the program opens no file at run time.
if(CMAKE_CROSSCOMPILING)
  # The embedder runs at build time, so it is built for the building machine.
  include(ExternalProject)
  set(TREZ_HOST_DIR ${CMAKE_BINARY_DIR}/host)
  ExternalProject_Add(host_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/host
    BINARY_DIR ${TREZ_HOST_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${TREZ_HOST_DIR}/trez_embed ${TREZ_HOST_DIR}/x11probe)
  set(TREZ_EMBED ${TREZ_HOST_DIR}/trez_embed)
  set(TREZ_EMBED_DEPENDS host_tools)
else()
  add_executable(trez_embed ${CMAKE_SOURCE_DIR}/tools/embed.cpp)
  set(TREZ_EMBED trez_embed)
  set(TREZ_EMBED_DEPENDS trez_embed)
endif()

function(trez_embed_files target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${TREZ_EMBED} ${out} ${ARGN}
    DEPENDS ${TREZ_EMBED_DEPENDS} ${ARGN}
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  add_library(${target} OBJECT ${out})
  target_link_libraries(${target} PUBLIC trez_core)
endfunction()
