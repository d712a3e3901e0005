# The modules of the tree come from cmake/ModuleGraph.txt: one line per folder with
# its target and the modules it may use. velmaro_module() turns a line into a
# library that links exactly those modules.
#
# Each module sees the headers of the modules it links and no others: a module's
# headers are published through a folder of its own in the build tree
# (include/<target>/<folder> -> the source folder), and that folder is the only
# include path the module passes on. So an #include of a module that is not a
# dependency already fails to compile; tools/check_includes.py checks the same
# rule against the graph itself, also for includes that a link happens to allow.

set(VELMARO_MODULE_GRAPH ${CMAKE_SOURCE_DIR}/cmake/ModuleGraph.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELMARO_MODULE_GRAPH})

function(velmaro_read_module_graph)
  file(STRINGS ${VELMARO_MODULE_GRAPH} lines)
  set(folders "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields folder target)
    if(NOT target)
      message(FATAL_ERROR "ModuleGraph.txt: '${folder}' names no target")
    endif()
    list(APPEND folders ${folder})
    set_property(GLOBAL PROPERTY VELMARO_MODULE_TARGET_${folder} ${target})
    set_property(GLOBAL PROPERTY VELMARO_MODULE_USES_${folder} "${fields}")
  endforeach()
  foreach(folder IN LISTS folders)
    get_property(uses GLOBAL PROPERTY VELMARO_MODULE_USES_${folder})
    foreach(use IN LISTS uses)
      if(NOT use IN_LIST folders)
        message(FATAL_ERROR "ModuleGraph.txt: '${folder}' uses '${use}', which has no line of its own")
      endif()
    endforeach()
  endforeach()
  set_property(GLOBAL PROPERTY VELMARO_MODULE_FOLDERS "${folders}")
endfunction()
velmaro_read_module_graph()

# velmaro_module_target(<out-var> <folder>): the target of a module folder.
function(velmaro_module_target out folder)
  get_property(target GLOBAL PROPERTY VELMARO_MODULE_TARGET_${folder})
  if(NOT target)
    message(FATAL_ERROR "'${folder}' has no line in cmake/ModuleGraph.txt")
  endif()
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# The targets of the modules that <folder> may use.
function(velmaro_module_uses out folder)
  get_property(uses GLOBAL PROPERTY VELMARO_MODULE_USES_${folder})
  set(targets "")
  foreach(use IN LISTS uses)
    velmaro_module_target(target ${use})
    list(APPEND targets ${target})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The module's own include folder: include/<target>/<folder> links to the sources.
function(velmaro_module_headers target folder)
  set(stage ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${stage}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${stage}/${folder} SYMBOLIC)
  set(velmaro_module_stage ${stage} PARENT_SCOPE)
endfunction()

# velmaro_product(<target>...): marks libraries and programs of the product (not
# tests or benchmarks); the target velmaro_products builds them all.
function(velmaro_product)
  set_property(GLOBAL APPEND PROPERTY VELMARO_PRODUCTS ${ARGN})
endfunction()

# velmaro_module(<folder>)
# A static library from every .cpp under <folder>, linking the modules that the
# graph lists for it. A module whose folder holds no source yet becomes an
# interface target, so that modules above it can already link to it.
# Libraries from outside the tree are linked by the caller with
# target_link_libraries(<target> PRIVATE ...) (PUBLIC only when a header of the
# module includes theirs).
function(velmaro_module folder)
  velmaro_module_target(target ${folder})
  velmaro_module_uses(uses ${folder})
  velmaro_module_headers(${target} ${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${velmaro_module_stage})
    target_link_libraries(${target} PUBLIC ${uses})
    velmaro_product(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${velmaro_module_stage})
    target_link_libraries(${target} INTERFACE ${uses})
  endif()
endfunction()

# velmaro_header_module(<folder>): an interface target for a module whose code is
# loaded at run time (the RAW bridge), so that others may use its headers only.
function(velmaro_header_module folder)
  velmaro_module_target(target ${folder})
  velmaro_module_headers(${target} ${folder})
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${velmaro_module_stage})
endfunction()

# velmaro_modules_under(<parent>): velmaro_module() for every graph line below
# <parent>/, each followed by the folder's Dependencies.cmake when it has one.
function(velmaro_modules_under parent)
  get_property(folders GLOBAL PROPERTY VELMARO_MODULE_FOLDERS)
  foreach(folder IN LISTS folders)
    if(folder MATCHES "^${parent}/")
      velmaro_module(${folder})
      if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/Dependencies.cmake)
        include(${CMAKE_SOURCE_DIR}/${folder}/Dependencies.cmake)
      endif()
    endif()
  endforeach()
endfunction()

# velmaro_program(<folder> <name>): an executable from every .cpp under <folder>,
# linking the modules that the graph lists for the folder; nothing while the
# folder holds no source.
function(velmaro_program folder name)
  velmaro_module_uses(uses ${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(sources)
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${uses})
    velmaro_product(${name})
  endif()
endfunction()

# velmaro_embed_document(<target> <symbol> <file>)
# Compiles a document into <target> as velmaro::embedded::<symbol> (bytes, not
# NUL-terminated) and <symbol>Size. The source is regenerated when the document
# changes.
function(velmaro_embed_document target symbol file)
  file(READ ${file} hex HEX)
  file(SIZE ${file} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(out ${CMAKE_BINARY_DIR}/embedded/${target}/${symbol}.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT
"// Generated from ${file}; do not edit.
#include <cstddef>

namespace velmaro::embedded {
extern const unsigned char ${symbol}[] = {${bytes}0x00};
extern const std::size_t ${symbol}Size = ${size};
}  // namespace velmaro::embedded
")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  target_sources(${target} PRIVATE ${out})
endfunction()

# The locale check that every suite run under tr_TR.UTF-8 carries, compiled once
# and linked as objects (a static library would drop its self-registering test).
function(velmaro_process_locale_objects)
  if(NOT TARGET velmaro_process_locale)
    add_library(velmaro_process_locale OBJECT ${CMAKE_SOURCE_DIR}/tests/support/ProcessLocale.cpp)
    target_link_libraries(velmaro_process_locale PRIVATE GTest::gtest)
  endif()
endfunction()

# velmaro_test(<module> [DEPS <target>...] [TURKISH [<gtest filter>]] [PROPERTIES <name> <value>...])
# One GoogleTest binary per module from every *Test.cpp under tests/<module>,
# each test suite registered with CTest under the module's label as one test
# (velmaro_gtest_suites). TURKISH registers the binary's suites (or the cases the
# filter selects) once more under tr_TR.UTF-8, so that no number conversion or case
# folding can depend on the process locale.
# PROPERTIES are further CTest properties of every suite. A module whose cases are
# long gives COST, about the seconds a case takes under the sanitizers: a parallel
# ctest without timings of its own (a fresh clone) then starts those cases first,
# instead of ending on them with the other cores idle.
function(velmaro_test module)
  cmake_parse_arguments(ARG "" "" "DEPS;TURKISH;PROPERTIES" ${ARGN})
  set(turkish FALSE)
  if("TURKISH" IN_LIST ARGN)
    set(turkish TRUE)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_${module})
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${target} PRIVATE
    VELMARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELMARO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(VELMARO_SANITIZE)
    # Every suite runs in a process of its own; as a position-independent executable
    # a sanitized test binary spends about a third of a short suite relocating the
    # pointers in the sanitizers' data at every start.
    target_link_options(${target} PRIVATE -no-pie)
  endif()
  velmaro_gtest_suites(${target} PROPERTIES LABELS ${module} ${ARG_PROPERTIES})
  if(turkish)
    velmaro_process_locale_objects()
    target_link_libraries(${target} PRIVATE velmaro_process_locale)
    set(filter "")
    if(ARG_TURKISH)
      # A filter that names suites keeps the check that the run really is Turkish.
      set(turkish_filter "${ARG_TURKISH}")
      string(FIND "${turkish_filter}" "-" negative_at)
      if(negative_at EQUAL -1)
        string(APPEND turkish_filter ":ProcessLocale.*")
      elseif(negative_at GREATER 0)
        string(SUBSTRING "${turkish_filter}" 0 ${negative_at} positive)
        string(SUBSTRING "${turkish_filter}" ${negative_at} -1 negative)
        set(turkish_filter "${positive}:ProcessLocale.*${negative}")
      endif()
      set(filter FILTER "${turkish_filter}")
    endif()
    velmaro_gtest_suites(${target}
      PREFIX "tr_TR."
      ${filter}
      PROPERTIES LABELS ${module} ENVIRONMENT "LC_ALL=tr_TR.UTF-8" ${ARG_PROPERTIES})
  endif()
endfunction()

# velmaro_bench(<name> SOURCES <file>... [DEPS <target>...])
function(velmaro_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/bench ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE VELMARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()
