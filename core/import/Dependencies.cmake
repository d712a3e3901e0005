# Still-image codecs for the source import. JPEG and PNG are linked; TIFF and
# WebP are loaded on first use (CodecLibrary), so that a process that never
# meets such a file never loads them and the libraries they pull in: only their
# headers are used here, and the loader asks for the sonames found below.
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBP REQUIRED libwebp libwebpdemux)
target_link_libraries(velmaro_core_import PRIVATE JPEG::JPEG PNG::PNG)
target_include_directories(velmaro_core_import PRIVATE ${TIFF_INCLUDE_DIRS} ${WEBP_INCLUDE_DIRS})

# The soname recorded in a shared library (what a program linked to it would load).
function(velmaro_soname out library)
  execute_process(COMMAND readelf -d "${library}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed OR NOT dynamic MATCHES "Library soname: \\[([^]]+)\\]")
    message(FATAL_ERROR "no soname in ${library}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

find_library(VELMARO_WEBP_FILE webp HINTS ${WEBP_LIBRARY_DIRS} REQUIRED)
find_library(VELMARO_WEBPDEMUX_FILE webpdemux HINTS ${WEBP_LIBRARY_DIRS} REQUIRED)
find_library(VELMARO_TIFF_FILE tiff REQUIRED)
velmaro_soname(tiff_soname "${VELMARO_TIFF_FILE}")
velmaro_soname(webp_soname "${VELMARO_WEBP_FILE}")
velmaro_soname(webpdemux_soname "${VELMARO_WEBPDEMUX_FILE}")
target_compile_definitions(velmaro_core_import PRIVATE VELMARO_TIFF_LIBRARY="${tiff_soname}"
  VELMARO_WEBP_LIBRARY="${webp_soname}" VELMARO_WEBPDEMUX_LIBRARY="${webpdemux_soname}")
