/*
 * Turns an error code into an exception kind; comparison with std::errc goes by condition, so
 * equivalent platform codes match as well.
 */
#include "base/Errors.h"

namespace velmaro {

void ThrowIoError(const std::string& message, std::error_code code) {
    if (code == std::errc::no_such_file_or_directory) {
        throw FileNotFoundError(message, code);
    }
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) {
        throw AccessDeniedError(message, code);
    }
    throw IoError(message, code);
}

}  // namespace velmaro
