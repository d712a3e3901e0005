# The master image is written with libpng.
find_package(PNG REQUIRED)
target_link_libraries(velmaro_core_master PRIVATE PNG::PNG)
