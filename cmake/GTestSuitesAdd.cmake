# Read by ctest through a test binary's include file (GTestSuites.cmake): lists the
# binary's cases when the binary is newer than the last list, and adds one test per
# suite that runs exactly the listed cases of that suite.
if(NOT EXISTS "${VELMARO_TEST_BINARY}")
  get_filename_component(missing "${VELMARO_TEST_BINARY}" NAME)
  add_test(${VELMARO_TEST_PREFIX}${missing}_NOT_BUILT ${missing}_NOT_BUILT)
  return()
endif()

if(NOT EXISTS "${VELMARO_TEST_LIST}"
   OR NOT "${VELMARO_TEST_LIST}" IS_NEWER_THAN "${VELMARO_TEST_BINARY}"
   OR NOT "${VELMARO_TEST_LIST}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
  set(list_arguments --gtest_list_tests)
  if(VELMARO_TEST_FILTER)
    list(APPEND list_arguments "--gtest_filter=${VELMARO_TEST_FILTER}")
  endif()
  execute_process(
    COMMAND "${VELMARO_TEST_BINARY}" ${list_arguments}
    WORKING_DIRECTORY "${VELMARO_TEST_WORKING_DIRECTORY}"
    TIMEOUT 120
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${VELMARO_TEST_BINARY} --gtest_list_tests failed (${status}):\n${listing}")
  endif()

  # "Suite." lines, each followed by "  Case" lines; a parameterised or typed
  # suite adds "  # GetParam() = ..." comments, which are not part of a name.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "  #.*$" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite} "")
    elseif(suite AND line MATCHES "^  ([^ ]+)$")
      list(APPEND cases_${suite} "${suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(script "")
  foreach(suite IN LISTS suites)
    list(LENGTH cases_${suite} count)
    if(count EQUAL 0)
      continue()
    endif()
    string(REPLACE ";" ":" filter "${cases_${suite}}")
    set(name "${VELMARO_TEST_PREFIX}${suite}")
    set(properties ${VELMARO_TEST_PROPERTIES})
    list(FIND properties COST cost_at)
    if(cost_at GREATER_EQUAL 0)
      math(EXPR value_at "${cost_at} + 1")
      list(GET properties ${value_at} case_cost)
      list(REMOVE_AT properties ${cost_at} ${value_at})
      math(EXPR cost "${case_cost} * ${count}")
    else()
      set(cost ${count})
    endif()
    # A suite counts as skipped only when every one of its cases was skipped; a
    # case that failed beside skipped ones must fail the suite.
    if(count EQUAL 1)
      set(skipped "\\[  SKIPPED \\] 1 test, listed below:")
    else()
      set(skipped "\\[  SKIPPED \\] ${count} tests, listed below:")
    endif()
    string(APPEND script
      "add_test([==[${name}]==] [==[${VELMARO_TEST_BINARY}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${VELMARO_TEST_WORKING_DIRECTORY}]==]"
      " SKIP_REGULAR_EXPRESSION [==[${skipped}]==] COST ${cost}")
    # Names and values, each one word.
    foreach(word IN LISTS properties)
      string(APPEND script " [==[${word}]==]")
    endforeach()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE "${VELMARO_TEST_LIST}" "${script}")
endif()
include("${VELMARO_TEST_LIST}")
