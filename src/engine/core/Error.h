#pragma once
#include <stdexcept>
#include <string>

namespace vantor {

// Base of every caller-visible failure; at the script boundary it becomes a Lua error.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& what) : std::runtime_error(what) {}
};

class ArgumentError : public Error {
public:
    using Error::Error;
};

class InvalidOperationError : public Error {
public:
    using Error::Error;
};

// Something read from outside (a file, the network, a bundle) is malformed.
class FormatError : public Error {
public:
    using Error::Error;
};

class NullReferenceError : public Error {
public:
    using Error::Error;
};

// The operation exists but this kind of object does not support it.
class NotSupportedError : public Error {
public:
    using Error::Error;
};

}  // namespace vantor
