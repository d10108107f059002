// Record bytes to their shared structured forms, and the lines of the library's two record walks.
#include "decode.hpp"

#include <optional>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "errors.hpp"
#include "quorvel/dat/record_walks.hpp"
#include "value.hpp"

namespace py = pybind11;

namespace quorvel::python {

namespace {

// A view of the bytes object's own buffer, with no copy made; it lasts only while data does, which
// holds for the call that makes it.
std::span<const std::uint8_t> byte_span(const py::bytes& data) {
    const std::string_view view(data);
    return {reinterpret_cast<const std::uint8_t*>(view.data()), view.size()};
}

template <class Record>
py::object decode(const py::bytes& data) {
    // A refused record is raised as a Python exception. A decoded one goes through the shared
    // value form, the same form the other decoders here use.
    return to_python(to_value(value_or_raise(Record::unpack(byte_span(data)))));
}

// What `read()` gives, read without the GIL.
template <class Read>
auto unlocked(Read&& read) {
    // The GIL is released only while read() runs and is retaken when released goes out of scope at
    // return, so read() must not touch Python objects.
    py::gil_scoped_release released;
    return read();
}

// As an export without --keep-going stops: the cause, naming the entry.
template <class T>
T record_or_raise(EntryRecord<T>&& record) {
    if (!record) raise(std::move(record.error()).stop());
    return std::move(*record);
}

}  // namespace

py::list weenie_lines(const Source& source, const std::optional<std::string>& label) {
    py::list lines;
    // The entry listing and each record are read without the GIL, but lines are appended with it
    // held. The first entry that fails raises, so no partial list is returned.
    const auto entries = value_or_raise(unlocked([&] { return template_entries(source, label); }));
    for (const auto& entry : entries) {
        const auto templates = record_or_raise(unlocked([&] { return read_templates(source, entry); }));
        // Each template of the entry becomes its own line.
        for (const KeyedTemplate& item : templates_by_key(templates)) lines.append(to_python(template_line(entry, item)));
    }
    return lines;
}

py::list landblock_lines(const Source& source, const std::optional<std::string>& label) {
    py::list lines;
    const auto entries = value_or_raise(unlocked([&] { return landblock_entries(source, label); }));
    for (const auto& entry : entries) {
        const auto landblock = record_or_raise(unlocked([&] { return read_landblock(source, entry); }));
        lines.append(to_python(to_value(landblock.terrain, landblock.info)));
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
            // Info is optional: when it is None, decoded_info stays empty. A failure to decode
            // either record raises.
            const auto cell = value_or_raise(CellLandblock::unpack(byte_span(terrain)));
            std::optional<LandblockInfo> decoded_info;
            if (info) decoded_info = value_or_raise(LandblockInfo::unpack(byte_span(*info)));
            return to_python(to_value(cell, decoded_info));
        },
        py::arg("terrain"), py::arg("info") = py::none(),
        "A landblock's terrain record, with its info record when given, as the dict landblock --json shows.");
}

}  // namespace quorvel::python
