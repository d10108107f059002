// Building QVA archives from Python: quorvel.pack and quorvel.QvaWriter.
#pragma once

#include <pybind11/pybind11.h>

namespace quorvel::python {

/// Defines quorvel.pack and quorvel.QvaWriter in `module`.
void register_pack(pybind11::module_& module);

}  // namespace quorvel::python
