# korvane_embed_file(<target> <file> <symbol>)
# Compiles <file> byte for byte into <target> as
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size;
# The user declares the two symbols itself where it reads them.
set(_korvane_embed_script ${CMAKE_CURRENT_LIST_DIR}/embed_file_script.cmake)

function(korvane_embed_file target file symbol)
  get_filename_component(abs ${file} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${abs} -DOUTPUT=${out} -DSYMBOL=${symbol} -P ${_korvane_embed_script}
    DEPENDS ${abs} ${_korvane_embed_script}
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
