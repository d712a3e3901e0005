# The photo specifications are compiled into the program.
velmaro_embed_document(SpecsJson ${CMAKE_CURRENT_LIST_DIR}/specs.json)
