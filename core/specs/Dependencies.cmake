# The photo specifications are compiled into the program.
velmaro_embed_document(velmaro_core_specs SpecsJson ${CMAKE_CURRENT_LIST_DIR}/specs.json)
