// The structured value of a decoded record as plain Python objects.
#pragma once

#include <pybind11/pybind11.h>

#include "quorvel/dat/value.hpp"

namespace quorvel::python {

/// dict (keys in order), list, int, float, str, bool or None. Never fails.
pybind11::object to_python(const Value& value);

}  // namespace quorvel::python
