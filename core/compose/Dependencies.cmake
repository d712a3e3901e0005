# Composed photos are encoded with libjpeg-turbo.
find_package(JPEG REQUIRED)
target_link_libraries(velmaro_core_compose PRIVATE JPEG::JPEG)
