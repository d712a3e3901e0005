/*
 * Turns an envelope error code and optional detail into the exception's message, while the code
 * itself stays available to callers.
 */
#include "updates/EnvelopeException.h"

namespace velmaro::updates {

namespace {

std::string MessageOf(EnvelopeError error, const std::string& detail) {
    std::string message = "envelope: " + std::string(NameOf(error));
    // Empty detail adds no parentheses: Signature alone gives "envelope: Signature".
    if (!detail.empty()) {
        message += " (" + detail + ")";
    }
    return message;
}

}  // namespace

std::string_view NameOf(EnvelopeError error) {
    switch (error) {
        case EnvelopeError::None: return "None";
        case EnvelopeError::Version: return "Version";
        case EnvelopeError::Type: return "Type";
        case EnvelopeError::UnknownKey: return "UnknownKey";
        case EnvelopeError::Alg: return "Alg";
        case EnvelopeError::Encoding: return "Encoding";
        case EnvelopeError::Signature: return "Signature";
        case EnvelopeError::Cert: return "Cert";
        case EnvelopeError::Json: return "Json";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "None";
}

// The base is built before error_, so the message must come from the parameter.
EnvelopeException::EnvelopeException(EnvelopeError error, const std::string& detail)
    : InvalidDataError(MessageOf(error, detail)), error_(error) {}

}  // namespace velmaro::updates
