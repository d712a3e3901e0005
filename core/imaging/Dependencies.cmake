# Row loops run on oneTBB.
find_package(TBB REQUIRED)
target_link_libraries(velmaro_core_imaging PRIVATE TBB::tbb)
