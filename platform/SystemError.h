#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace velmaro::platform {

// The one way the platform layer reports a failed operating-system call: as the
// system's error kind (FileNotFoundError for a missing file or folder,
// AccessDeniedError for a refused one, else IoError) carrying the error code, with
// the message "<operation> başarısız (<code>, <system text>): <path>" (without the
// path when there is none).
[[noreturn]] void ThrowSystemError(std::error_code code, std::string_view operation,
                                   const std::filesystem::path& path = {});
[[noreturn]] void ThrowSystemError(int errorNumber, std::string_view operation, const std::filesystem::path& path = {});

}  // namespace velmaro::platform
