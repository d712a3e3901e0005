#include "archive/FileErrors.h"

namespace velmaro::archive {

void ThrowFileError(const std::system_error& error, const std::string& context) {
    std::string message = context + " (" + error.what() + ")";
    if (error.code() == std::errc::no_such_file_or_directory) {
        throw FileNotFoundError(message);
    }
    if (error.code() == std::errc::permission_denied || error.code() == std::errc::operation_not_permitted) {
        throw AccessDeniedError(message);
    }
    throw IoError(message);
}

}  // namespace velmaro::archive
