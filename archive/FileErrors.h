#pragma once

#include <string>
#include <system_error>

#include "base/Errors.h"

namespace velmaro::archive {

// A file or folder that exists but that this user may not use.
class AccessDeniedError : public IoError {
public:
    using IoError::IoError;
};

// Raises a failed file operation as the system's error kind: a missing file
// as FileNotFoundError, a refused one as AccessDeniedError, else IoError.
[[noreturn]] void ThrowFileError(const std::system_error& error, const std::string& context);

}  // namespace velmaro::archive
