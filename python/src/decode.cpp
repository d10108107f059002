// Record bytes to their shared structured forms, and the walks of the two record exports.
#include "decode.hpp"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pybind11/stl.h>

#include "errors.hpp"
#include "quorvel/dat/landblock_entries.hpp"
#include "quorvel/dat/records/structured.hpp"
#include "quorvel/dat/weenie_entries.hpp"
#include "value.hpp"

namespace py = pybind11;

namespace quorvel::python {

namespace {

std::span<const std::uint8_t> byte_span(const py::bytes& data) {
    const std::string_view view(data);
    return {reinterpret_cast<const std::uint8_t*>(view.data()), view.size()};
}

template <class Record>
py::object decode(const py::bytes& data) {
    return to_python(to_value(value_or_raise(Record::unpack(byte_span(data)))));
}

// The members naming an entry in a line of an export.
ValueObject entry_members(const SourceEntry& entry) {
    ValueObject members{{"id", entry.id}, {"hex", hex_id(entry.id)}};
    if (entry.namespace_) members.emplace_back("namespace", entry.namespace_->as_str());
    return members;
}

// As an export without --keep-going stops: the cause, naming the entry.
[[noreturn]] void raise_entry(const SourceEntry& entry, std::string_view what, Error error) {
    const std::string label =
        entry.namespace_ ? fmt::format("{}:{}", entry.namespace_->as_str(), hex_id(entry.id)) : hex_id(entry.id);
    raise(std::move(error).context(fmt::format("Failed to decode {} {}", what, label)));
}

std::vector<SourceEntry> select(const Source& source, bool (*keep)(const SourceEntry&)) {
    std::vector<SourceEntry> selected;
    DatResult<void> walked;
    {
        py::gil_scoped_release unlocked;
        walked = source.for_each_entry([&](const SourceEntry& entry) -> DatResult<void> {
            if (keep(entry)) selected.push_back(entry);
            return {};
        });
    }
    value_or_raise(std::move(walked));
    return selected;
}

DatResult<std::vector<std::uint8_t>> read_unlocked(const Source& source, const SourceEntry& entry) {
    py::gil_scoped_release unlocked;
    return source.read(entry);
}

py::object template_line(const SourceEntry& entry, Value key, const Weenie& weenie) {
    ValueObject line = entry_members(entry);
    line.emplace_back("key", std::move(key));
    line.emplace_back("weenie", to_value(weenie));
    return to_python(line);
}

}  // namespace

py::list weenie_lines(const Source& source) {
    py::list lines;
    for (const auto& entry : select(source, is_template_entry)) {
        auto bytes = read_unlocked(source, entry);
        if (!bytes) raise_entry(entry, "entry", Error(bytes.error()));
        auto decoded = decode_templates(*bytes);
        if (!decoded) raise_entry(entry, "weenie table or record", Error(decoded.error()));
        if (const auto* weenie = std::get_if<Weenie>(&*decoded)) {
            lines.append(template_line(entry, nullptr, *weenie));
            continue;
        }
        for (const auto* item : structured::sorted_by_key(std::get<WeenieTable>(*decoded).weenies))
            lines.append(template_line(entry, item->first, item->second));
    }
    return lines;
}

py::list landblock_lines(const Source& source) {
    py::list lines;
    for (const auto& entry : select(source, is_landblock_terrain)) {
        auto bytes = read_unlocked(source, entry);
        if (!bytes) raise_entry(entry, "landblock", Error(bytes.error()));
        auto terrain = CellLandblock::unpack(*bytes);
        if (!terrain) raise_entry(entry, "landblock", Error(terrain.error()));
        Result<std::optional<LandblockInfo>> info = std::nullopt;
        {
            py::gil_scoped_release unlocked;
            info = read_landblock_info(source, entry);
        }
        if (!info) raise_entry(entry, "landblock", std::move(info.error()));
        lines.append(to_python(to_value(*terrain, *info)));
    }
    return lines;
}

void register_decoders(py::module_& module) {
    module.def("decode_weenie", &decode<Weenie>, py::arg("data"),
               "An object template record as the dict weenie --json shows.");
    module.def("decode_weenie_table", &decode<WeenieTable>, py::arg("data"),
               "A table of object templates as a dict: its id and its templates by key.");
    module.def("decode_spell_table", &decode<SpellTable>, py::arg("data"), "The spell table as a dict.");
    module.def(
        "decode_landblock",
        [](const py::bytes& terrain, const std::optional<py::bytes>& info) {
            const auto cell = value_or_raise(CellLandblock::unpack(byte_span(terrain)));
            std::optional<LandblockInfo> decoded_info;
            if (info) decoded_info = value_or_raise(LandblockInfo::unpack(byte_span(*info)));
            return to_python(to_value(cell, decoded_info));
        },
        py::arg("terrain"), py::arg("info") = py::none(),
        "A landblock's terrain record, with its info record when given, as the dict landblock --json shows.");
}

}  // namespace quorvel::python
