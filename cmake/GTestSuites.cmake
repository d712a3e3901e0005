# velmaro_gtest_suites(<target> [PREFIX <prefix>] [FILTER <gtest filter>] [PROPERTIES <name> <value>...])
# Registers each test suite of a GoogleTest binary as one CTest test that runs the
# suite's cases in one process, named <prefix><suite>. The cases are listed when
# ctest starts (as gtest_discover_tests' PRE_TEST mode does), so the build never
# runs a test binary. A sanitized process spends about a quarter of a second
# starting and checking for leaks at its end; one process per suite instead of per
# case saves that for three of every four cases. A COST property is a case's cost
# and is multiplied by the suite's number of cases.
set(VELMARO_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/GTestSuitesAdd.cmake)

function(velmaro_gtest_suites target)
  cmake_parse_arguments(ARG "" "PREFIX;FILTER" "PROPERTIES" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}${ARG_PREFIX}")
  string(CONCAT content
    "set(VELMARO_TEST_BINARY [==[$<TARGET_FILE:${target}>]==])\n"
    "set(VELMARO_TEST_WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "set(VELMARO_TEST_PREFIX [==[${ARG_PREFIX}]==])\n"
    "set(VELMARO_TEST_FILTER [==[${ARG_FILTER}]==])\n"
    "set(VELMARO_TEST_PROPERTIES [==[${ARG_PROPERTIES}]==])\n"
    "set(VELMARO_TEST_LIST [==[${base}_suites.cmake]==])\n"
    "include([==[${VELMARO_GTEST_SUITES_SCRIPT}]==])\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
