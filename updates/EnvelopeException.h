#pragma once

#include "base/Errors.h"

#include <string>
#include <string_view>

namespace velmaro::updates {

// Why an envelope was refused. Cert is reserved: nothing raises it.
enum class EnvelopeError { None = 0, Version, Type, UnknownKey, Alg, Encoding, Signature, Cert, Json };

std::string_view NameOf(EnvelopeError error);

// "envelope: <Error>" or "envelope: <Error> (<detail>)"; the update check logs this text.
class EnvelopeException : public InvalidDataError {
public:
    explicit EnvelopeException(EnvelopeError error, const std::string& detail = {});

    EnvelopeError Error() const { return error_; }

private:
    EnvelopeError error_;
};

}  // namespace velmaro::updates
