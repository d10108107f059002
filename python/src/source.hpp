// quorvel.open, the source it returns, and the entries a source yields.
#pragma once

#include <pybind11/pybind11.h>

namespace quorvel::python {

/// Defines quorvel.open, quorvel.Source and quorvel.Entry in `module`.
void register_source(pybind11::module_& module);

}  // namespace quorvel::python
