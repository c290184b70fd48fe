#pragma once

#include <stdexcept>
#include <string>

namespace transport {

// Malformed input from the wire: a message shorter than what its reader was asked for, a nested
// message that claims more bytes than its parent holds, a count that cannot be a length. Handlers
// catch this to drop the message; it never means that the program is broken.
class InvalidDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation asked of an object in a state that does not support it (misuse by the caller).
class InvalidOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A form of an operation that this transport does not offer.
class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A read or write that would pass the end of the underlying buffer. Nothing is touched outside it.
class BufferOverrunError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// An element index outside a span.
class IndexOutOfRangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// A bad argument; `ParamName` names the argument that was wrong. `what()` is the message alone.
class ArgumentError : public std::invalid_argument {
public:
    ArgumentError(const std::string& message, std::string paramName)
        : std::invalid_argument(message), paramName_(std::move(paramName)) {}
    const std::string& ParamName() const noexcept { return paramName_; }

private:
    std::string paramName_;
};

// An object taken from a pool twice, or given back to a pool that does not hold it as taken.
class PoolError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace transport
