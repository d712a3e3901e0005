# Qt Widgets for the application object and its style sheet; Qt DBus to read the
# desktop's light/dark setting from the desktop portal.
find_package(Qt6 REQUIRED COMPONENTS Widgets DBus)
set_target_properties(velmaro_app_styles PROPERTIES AUTOMOC ON)
target_link_libraries(velmaro_app_styles PUBLIC Qt6::Widgets PRIVATE Qt6::DBus)
