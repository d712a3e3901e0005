# The windows are Qt Widgets; the about box shows the project's version.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
set_target_properties(velmaro_app_views PROPERTIES AUTOMOC ON)
target_link_libraries(velmaro_app_views PUBLIC Qt6::Widgets)
target_compile_definitions(velmaro_app_views PRIVATE
  VELMARO_VERSION_TEXT="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
