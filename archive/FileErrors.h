#pragma once

#include <string>
#include <system_error>

#include "base/Errors.h"

namespace velmaro::archive {

// Raises a failed file operation again with the archive's context, as
// "<context> (<failure>)", keeping its kind (FileNotFoundError,
// AccessDeniedError or IoError) and its error code.
[[noreturn]] void ThrowFileError(const IoError& error, const std::string& context);
// The same for a failure of the C++ file-system library.
[[noreturn]] void ThrowFileError(const std::system_error& error, const std::string& context);

}  // namespace velmaro::archive
