#pragma once

#include <string_view>

namespace velmaro {

// True for a file name that names a file directly inside a folder: not empty, no
// "/" or "\", not "." or "..", no NUL. Names read from documents pass this check
// before anything joins them to a folder.
bool IsBareFileName(std::string_view name);

// Throws InvalidDataError naming `what` when a non-empty name is not bare.
void RequireBareFileName(std::string_view name, std::string_view what);

}  // namespace velmaro
