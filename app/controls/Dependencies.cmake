# The code-built kit is Qt Widgets.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
set_target_properties(velmaro_app_controls PROPERTIES AUTOMOC ON)
target_link_libraries(velmaro_app_controls PUBLIC Qt6::Widgets)
