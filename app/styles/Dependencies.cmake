# Qt Widgets for the application object and its style sheet; Qt DBus to read the
# desktop's light/dark setting from the desktop portal.
find_package(Qt6 REQUIRED COMPONENTS Widgets DBus)
set_target_properties(velmaro_app_styles PROPERTIES AUTOMOC ON)
target_link_libraries(velmaro_app_styles PUBLIC Qt6::Widgets PRIVATE Qt6::DBus)

# "Inter Num": Debian's Inter with the tabular digits in the character map, for
# the texts whose digits must line up (the application object loads it from
# share/velmaro/fonts beside bin/). Made with fontTools of the system Python;
# without it or without fonts-inter the program falls back to Inter itself.
set(VELMARO_INTER_DIR /usr/share/fonts/opentype/inter)
set(VELMARO_NUMBER_FONT_WEIGHTS Regular Medium SemiBold Bold)
find_program(VELMARO_FONT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VELMARO_FONT_PYTHON)
  execute_process(COMMAND ${VELMARO_FONT_PYTHON} -c "import fontTools"
                  RESULT_VARIABLE velmaro_fonttools_missing OUTPUT_QUIET ERROR_QUIET)
endif()
if(VELMARO_FONT_PYTHON AND NOT velmaro_fonttools_missing AND EXISTS ${VELMARO_INTER_DIR}/Inter-Regular.otf)
  set(velmaro_number_fonts)
  set(velmaro_inter_fonts)
  foreach(weight ${VELMARO_NUMBER_FONT_WEIGHTS})
    list(APPEND velmaro_number_fonts ${CMAKE_BINARY_DIR}/share/velmaro/fonts/InterNum-${weight}.otf)
    list(APPEND velmaro_inter_fonts ${VELMARO_INTER_DIR}/Inter-${weight}.otf)
  endforeach()
  add_custom_command(
    OUTPUT ${velmaro_number_fonts}
    COMMAND ${VELMARO_FONT_PYTHON} ${CMAKE_SOURCE_DIR}/tools/make_number_font.py
            ${VELMARO_INTER_DIR} ${CMAKE_BINARY_DIR}/share/velmaro/fonts ${VELMARO_NUMBER_FONT_WEIGHTS}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_number_font.py ${velmaro_inter_fonts}
    COMMENT "Inter with tabular digits (Inter Num)"
    VERBATIM)
  add_custom_target(velmaro_number_font ALL DEPENDS ${velmaro_number_fonts})
  add_dependencies(velmaro_app_styles velmaro_number_font)
else()
  message(WARNING "Inter Num is not made (needs fonts-inter and python3-fonttools); numbers use Inter")
endif()
