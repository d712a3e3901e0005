# Still-image codecs for the source import. JPEG is linked; PNG, TIFF and WebP
# are loaded on first use (platform::FeatureLibrary), so that a process that never meets
# such a file never loads them and the libraries they pull in: only their
# headers are used here, and the loader asks for the sonames found below.
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBP REQUIRED libwebp libwebpdemux)
target_link_libraries(velmaro_core_import PRIVATE JPEG::JPEG)
target_include_directories(velmaro_core_import PRIVATE ${PNG_INCLUDE_DIRS} ${TIFF_INCLUDE_DIRS} ${WEBP_INCLUDE_DIRS})

find_library(VELMARO_WEBP_FILE webp HINTS ${WEBP_LIBRARY_DIRS} REQUIRED)
find_library(VELMARO_WEBPDEMUX_FILE webpdemux HINTS ${WEBP_LIBRARY_DIRS} REQUIRED)
find_library(VELMARO_TIFF_FILE tiff REQUIRED)
velmaro_soname(png_soname "${PNG_LIBRARY}")
velmaro_soname(tiff_soname "${VELMARO_TIFF_FILE}")
velmaro_soname(webp_soname "${VELMARO_WEBP_FILE}")
velmaro_soname(webpdemux_soname "${VELMARO_WEBPDEMUX_FILE}")
target_compile_definitions(velmaro_core_import PRIVATE VELMARO_PNG_LIBRARY="${png_soname}" VELMARO_TIFF_LIBRARY="${tiff_soname}"
  VELMARO_WEBP_LIBRARY="${webp_soname}" VELMARO_WEBPDEMUX_LIBRARY="${webpdemux_soname}")
