# cairo draws the sheets (PDF and raster), libjpeg encodes them, libcups prints.
find_package(PkgConfig REQUIRED)
find_package(JPEG REQUIRED)
find_package(Cups REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf cairo-ft fontconfig)
# The sheet drawer is a callback on a cairo context, so callers see cairo's header.
target_link_libraries(velmaro_core_print PUBLIC PkgConfig::CAIRO PRIVATE Cups::Cups JPEG::JPEG)
