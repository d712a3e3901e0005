// A suite built with velmaro_test(... TURKISH) takes the locale from the environment,
// as the program would if anything called setlocale; CMake registers the suite once
// more under tr_TR.UTF-8.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string_view>

namespace {

const bool localeApplied = [] { return std::setlocale(LC_ALL, "") != nullptr; }();

TEST(ProcessLocale, TurkishRunReallyUsesTheTurkishLocale) {
    const char* requested = std::getenv("LC_ALL");
    if (requested == nullptr || std::string_view(requested) != "tr_TR.UTF-8") {
        GTEST_SKIP() << "not the Turkish run";
    }
    ASSERT_TRUE(localeApplied) << "tr_TR.UTF-8 is not generated on this machine";
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}

}  // namespace
