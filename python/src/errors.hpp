// How library failures become Python exceptions: quorvel.Error with its causes chained, KeyError for
// a missing id.
#pragma once

#include <exception>

#include <pybind11/pybind11.h>

#include "quorvel/dat/error_chain.hpp"

namespace quorvel::python {

/// Thrown inside the bindings; translated to quorvel.Error, whose message is the first of the chain
/// and whose __cause__ is an Error of the next, and so on.
struct ChainedError {
    Error error;
};

/// Defines quorvel.Error in `module` and translates ChainedError to it.
void register_errors(pybind11::module_& module);

/// Sets the Python error that the binding layer would raise for `thrown`, for code that the binding
/// layer does not call (the slots of native types).
void set_python_error(std::exception_ptr thrown);

/// Raises KeyError for a missing id, quorvel.Error for anything else.
[[noreturn]] void raise(const DatError& error);
[[noreturn]] void raise(Error error);

/// The value, or the error raised.
template <class T>
T value_or_raise(std::expected<T, DatError>&& result) {
    if (!result) raise(result.error());
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

template <class T>
T value_or_raise(std::expected<T, RecordError>&& result) {
    if (!result) raise(Error(result.error()));
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

template <class T>
T value_or_raise(std::expected<T, Error>&& result) {
    if (!result) raise(std::move(result.error()));
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace quorvel::python
