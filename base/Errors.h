#pragma once

#include <stdexcept>
#include <string>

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

// Reading or writing files, folders or devices failed.
class IoError : public Error {
public:
    using Error::Error;
};

// A file that should be there is not.
class FileNotFoundError : public IoError {
public:
    using IoError::IoError;
};

}  // namespace velmaro
