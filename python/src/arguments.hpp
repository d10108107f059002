// Numbers given to the module's functions, checked with the limits the command line applies.
#pragma once

#include <cstdint>
#include <string_view>

#include <pybind11/pybind11.h>

namespace quorvel::python {

/// `value` as a whole number from 0 to `high`. Raises TypeError when it is not an int and ValueError,
/// naming it as `what`, when it lies outside that range.
std::uint64_t number_up_to(pybind11::handle value, std::string_view what, std::uint64_t high);

}  // namespace quorvel::python
