// The compiled part of the quorvel package: sources, packing and the structured decoders.
#include <pybind11/pybind11.h>

#include "decode.hpp"
#include "entry.hpp"
#include "errors.hpp"
#include "pack.hpp"
#include "source.hpp"

PYBIND11_MODULE(_quorvel, module) {
    module.doc() = "DAT files and QVA archives: open, iterate, read and pack.";
    quorvel::python::register_errors(module);
    quorvel::python::register_entries(module);
    quorvel::python::register_source(module);
    quorvel::python::register_pack(module);
    quorvel::python::register_decoders(module);
}
