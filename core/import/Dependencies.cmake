# Still-image codecs for the source import.
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
target_link_libraries(velmaro_core_import PRIVATE JPEG::JPEG PNG::PNG TIFF::TIFF PkgConfig::WEBP)
