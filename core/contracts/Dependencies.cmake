# The core library's version, for the program description that every processing
# recipe carries.
target_compile_definitions(velmaro_core PRIVATE
  VELMARO_CORE_VERSION="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")

# velmaro_embed_document(<symbol> <file>)
# Compiles a document into the core library as velmaro::embedded::<symbol> (bytes, not
# NUL-terminated) and <symbol>Size. The source is regenerated when the document changes.
function(velmaro_embed_document symbol file)
  file(READ ${file} hex HEX)
  file(SIZE ${file} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(out ${CMAKE_BINARY_DIR}/core/embedded/${symbol}.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT
"// Generated from ${file}; do not edit.
#include <cstddef>

namespace velmaro::embedded {
extern const unsigned char ${symbol}[] = {${bytes}0x00};
extern const std::size_t ${symbol}Size = ${size};
}  // namespace velmaro::embedded
")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  target_sources(velmaro_core PRIVATE ${out})
endfunction()

velmaro_embed_document(ScoringJson ${CMAKE_CURRENT_LIST_DIR}/resources/scoring.json)
velmaro_embed_document(ModelsJson ${CMAKE_CURRENT_LIST_DIR}/resources/models.json)
