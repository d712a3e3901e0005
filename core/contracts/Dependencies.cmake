# The core library's version, for the program description that every processing
# recipe carries.
target_compile_definitions(velmaro_core_contracts PRIVATE
  VELMARO_CORE_VERSION="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")

# The scoring configuration and the model manifest are compiled into the program.
velmaro_embed_document(velmaro_core_contracts ScoringJson ${CMAKE_CURRENT_LIST_DIR}/resources/scoring.json)
velmaro_embed_document(velmaro_core_contracts ModelsJson ${CMAKE_CURRENT_LIST_DIR}/resources/models.json)
