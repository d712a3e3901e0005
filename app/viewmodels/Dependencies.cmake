# Qt's object model for the bindable view-models (Core) and its images (Gui,
# used without a window; QImage needs no platform plugin).
find_package(Qt6 REQUIRED COMPONENTS Core Gui)
set_target_properties(velmaro_app_viewmodels PROPERTIES AUTOMOC ON)
target_link_libraries(velmaro_app_viewmodels PUBLIC Qt6::Core Qt6::Gui)
