# The master image is written with zlib (PNG chunks and deflate in pieces).
find_package(ZLIB REQUIRED)
target_link_libraries(velmaro_core_master PRIVATE ZLIB::ZLIB)
