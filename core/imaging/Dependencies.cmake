# Row loops run on oneTBB. Float32 pixel arithmetic must not be contracted into
# fused multiply-adds, or results change bit for bit between builds.
find_package(TBB REQUIRED)
target_link_libraries(velmaro_core PUBLIC TBB::tbb)
target_compile_options(velmaro_core PRIVATE -ffp-contract=off)
