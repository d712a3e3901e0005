/*
 * Builds the message for a failed system call and passes it with the error code to ThrowIoError.
 * The overload for plain error numbers wraps them in the generic category, which matches errno
 * values, and goes through the other one.
 */
#include "platform/SystemError.h"

#include <string>

#include "base/Errors.h"

namespace velmaro::platform {

void ThrowSystemError(std::error_code code, std::string_view operation, const std::filesystem::path& path) {
    std::string message(operation);
    message += " başarısız (" + std::to_string(code.value()) + ", " + code.message() + ")";
    if (!path.empty()) {
        message += ": " + path.string();
    }
    ThrowIoError(message, code);
}

void ThrowSystemError(int errorNumber, std::string_view operation, const std::filesystem::path& path) {
    ThrowSystemError(std::error_code(errorNumber, std::generic_category()), operation, path);
}

}  // namespace velmaro::platform
