/*
 * Raises a file error again with context in front of its message, choosing the kind by system code
 * where there is one, else by exception type.
 */
#include "archive/FileErrors.h"

namespace velmaro::archive {

void ThrowFileError(const IoError& error, const std::string& context) {
    const std::string message = context + " (" + error.what() + ")";
    if (!error.Code()) {  // no system error behind it: the kind itself says what failed
        // The derived kinds are tested first, since the plain IoError below would hide them from
        // callers that catch them separately.
        if (dynamic_cast<const FileNotFoundError*>(&error)) throw FileNotFoundError(message);
        if (dynamic_cast<const AccessDeniedError*>(&error)) throw AccessDeniedError(message);
        throw IoError(message);
    }
    ThrowIoError(message, error.Code());
}

void ThrowFileError(const std::system_error& error, const std::string& context) {
    ThrowIoError(context + " (" + error.what() + ")", error.code());
}

}  // namespace velmaro::archive
