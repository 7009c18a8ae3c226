# Build-time embedding: every listed file becomes a named byte array in a
# generated source, so the program opens no file at run time.
add_executable(trez_embed ${CMAKE_SOURCE_DIR}/tools/embed.cpp)

function(trez_embed_files target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND trez_embed ${out} ${ARGN}
    DEPENDS trez_embed ${ARGN}
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  add_library(${target} OBJECT ${out})
  target_link_libraries(${target} PUBLIC trez_core)
endfunction()
