// The suite takes the locale from the environment, as the program would if anything
// called setlocale; CMake registers it once more under tr_TR.UTF-8.

#include <clocale>

namespace {

[[maybe_unused]] const bool localeApplied = std::setlocale(LC_ALL, "") != nullptr;

}  // namespace
