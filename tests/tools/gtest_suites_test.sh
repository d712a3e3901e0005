#!/usr/bin/env bash
# Registers a small GoogleTest binary through cmake/GTestSuites.cmake and runs it
# with ctest: a suite where one case fails beside a skipped one must fail, a suite
# whose cases all skip counts as skipped, a passing case beside a skipped one
# passes, parameterised names are read whole, and a filter keeps only its cases.
set -uo pipefail

root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

cat >"$work/cases.cpp" <<'CASES'
#include <gtest/gtest.h>
TEST(Mixed, Skips) { GTEST_SKIP() << "skipped"; }
TEST(Mixed, Fails) { FAIL() << "fails"; }
TEST(AllSkip, First) { GTEST_SKIP(); }
TEST(AllSkip, Second) { GTEST_SKIP(); }
TEST(Pass, Passes) { SUCCEED(); }
TEST(Pass, Skips) { GTEST_SKIP(); }
TEST(Pass, FailsInTheFilteredRun) { EXPECT_EQ(std::getenv("SUITES_FILTERED"), nullptr); }
class Param : public testing::TestWithParam<int> {};
TEST_P(Param, IsSmall) { EXPECT_LT(GetParam(), 10); }
INSTANTIATE_TEST_SUITE_P(Values, Param, testing::Values(1, 2));
CASES
cat >"$work/CMakeLists.txt" <<LISTS
cmake_minimum_required(VERSION 3.25)
project(suites CXX)
enable_testing()
find_package(GTest REQUIRED)
include("$root/cmake/GTestSuites.cmake")
add_executable(cases cases.cpp)
target_link_libraries(cases GTest::gtest GTest::gtest_main)
velmaro_gtest_suites(cases PROPERTIES LABELS all)
velmaro_gtest_suites(cases PREFIX "only." FILTER "Pass.Passes:Values/Param.*"
                     PROPERTIES LABELS filtered ENVIRONMENT "SUITES_FILTERED=1")
LISTS
cmake -S "$work" -B "$work/build" -G Ninja >/dev/null &&
  cmake --build "$work/build" >/dev/null || { echo "FAIL: the small project does not build"; exit 1; }

output=$(ctest --test-dir "$work/build" 2>&1)

expect() {  # test name, result as ctest prints it
  if ! grep -Eq "Test +#[0-9]+: $1 \.+ *\**$2" <<<"$output"; then
    echo "FAIL: $1 should be $2"
    failures=$((failures + 1))
  fi
}
expect 'Mixed' 'Failed'
expect 'AllSkip' 'Skipped'
expect 'Pass' 'Passed'
expect 'Values/Param' 'Passed'
expect 'only\.Pass' 'Passed'  # FailsInTheFilteredRun is left out
expect 'only\.Values/Param' 'Passed'
if grep -Eq 'only\.(Mixed|AllSkip)' <<<"$output"; then
  echo "FAIL: the filter registered suites it does not name"
  failures=$((failures + 1))
fi

if [[ $failures -ne 0 ]]; then
  echo "$output"
  exit 1
fi
echo "suite registration: all cases as expected"
