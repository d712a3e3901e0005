# The warning set of every target, after the LLVM project's: everything -Wall and
# -Wextra catch (unused parameters included), ISO C++ only, casts that drop const,
# classes with virtual functions but no virtual destructor, overrides without
# `override`, and fall-through without [[fallthrough]]. Clang adds its own checks
# of the same kind.
add_compile_options(
  -Wall
  -Wextra
  -pedantic
  -Wcast-qual
  -Wwrite-strings
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
  $<$<COMPILE_LANGUAGE:CXX>:-Wdelete-non-virtual-dtor>
  $<$<COMPILE_LANGUAGE:CXX>:-Wsuggest-override>
  -Wimplicit-fallthrough
  -Wmisleading-indentation
  -Wmissing-field-initializers)
# GCC 12 at -O2 reports "may overlap" for ordinary `"text" + std::string&&`
# concatenations inside libstdc++ (a known false positive of that release, fixed
# in GCC 13); it fires in a dozen unrelated files, so it is off for GCC 12 only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(
    -Wcovered-switch-default
    -Wstring-conversion)
endif()
if(VELMARO_WERROR)
  add_compile_options(-Werror)
endif()
