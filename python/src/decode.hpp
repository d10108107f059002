// The structured decoders: record bytes to the dicts and lists the program's JSON shows.
#pragma once

#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "quorvel/dat/source.hpp"

namespace quorvel::python {

/// Defines decode_weenie, decode_weenie_table, decode_landblock and decode_spell_table in `module`.
void register_decoders(pybind11::module_& module);

/// The lines weenie-export prints for `source` (with --namespace `label` when given), as dicts: every
/// template with its entry and table key.
pybind11::list weenie_lines(const Source& source, const std::optional<std::string>& label);

/// The lines landblock-export prints for `source` (with --namespace `label` when given), as dicts:
/// every landblock with its info record.
pybind11::list landblock_lines(const Source& source, const std::optional<std::string>& label);

}  // namespace quorvel::python
