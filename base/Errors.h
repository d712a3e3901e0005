#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace velmaro {

// The one exception hierarchy of the system. Each kind carries the message that
// the user sees (Turkish where users see it); callers catch by kind.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Input that breaks its format or contract: a damaged file, a wrong schema, a short array.
class InvalidDataError : public Error {
public:
    using Error::Error;
};

// A looked-up key, id or record that does not exist.
class NotFoundError : public Error {
public:
    using Error::Error;
};

// An operation that the object's current state does not allow.
class InvalidOperationError : public Error {
public:
    using Error::Error;
};

// A caller passed a value outside what the operation accepts.
class ArgumentError : public Error {
public:
    using Error::Error;
};

// A format or feature that is recognised but not handled.
class NotSupportedError : public Error {
public:
    using Error::Error;
};

// Reading or writing files, folders or devices failed. Code() is the operating
// system's error code when it reported one.
class IoError : public Error {
public:
    explicit IoError(const std::string& message, std::error_code code = {}) : Error(message), code_(code) {}

    const std::error_code& Code() const { return code_; }

private:
    std::error_code code_;
};

// A file that should be there is not.
class FileNotFoundError : public IoError {
public:
    using IoError::IoError;
};

// A file or folder that exists but that this user may not use.
class AccessDeniedError : public IoError {
public:
    using IoError::IoError;
};

// Raises the I/O error kind that fits an operating-system error code:
// FileNotFoundError for a missing file or folder, AccessDeniedError for a refused
// one, else IoError, each carrying the code.
[[noreturn]] void ThrowIoError(const std::string& message, std::error_code code);

// The caller cancelled the operation before it finished.
class OperationCancelledError : public Error {
public:
    explicit OperationCancelledError(const std::string& message = "işlem iptal edildi") : Error(message) {}
};

}  // namespace velmaro
