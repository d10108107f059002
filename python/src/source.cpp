// A DAT file or QVA archive as a Python object over the library's entry front: its facts, its
// entries (filtered and ordered) and their bytes. File reads and decompression run without the GIL.
#include "source.hpp"

#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "arguments.hpp"
#include "decode.hpp"
#include "entry.hpp"
#include "errors.hpp"
#include "quorvel/dat/input_facts.hpp"
#include "quorvel/dat/open_source.hpp"
#include "value.hpp"

namespace py = pybind11;

namespace quorvel::python {

namespace {

using IdSet = std::unordered_set<std::uint32_t>;

// Copies the bytes into a new Python bytes object of the same length; an empty vector gives b''.
py::bytes to_bytes(const std::vector<std::uint8_t>& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// Matching is exact: "ID" or "Offset" raises ValueError naming the rejected text.
EntryOrder parse_order(std::string_view order) {
    if (order == "id") return EntryOrder::Id;
    if (order == "offset") return EntryOrder::Offset;
    throw py::value_error(fmt::format("order must be \"id\" or \"offset\", not \"{}\"", order));
}

// `what` names one number in the errors raised for it.
std::optional<IdSet> id_set(const std::optional<py::iterable>& numbers, std::string_view what) {
    // No iterable gives nullopt, which EntryFilter reads as keeping every value; an empty iterable
    // gives an empty set, which keeps nothing. Each number passes through number_up_to with
    // UINT32_MAX as its limit before the cast, and duplicates collapse in the set.
    if (!numbers) return std::nullopt;
    IdSet set;
    for (const auto& number : *numbers)
        set.insert(static_cast<std::uint32_t>(number_up_to(number, what, UINT32_MAX)));
    return set;
}

class PySource {
public:
    // The source is shared so that iterators and reads in flight can hold it past close.
    explicit PySource(Source source) : source_(std::make_shared<const Source>(std::move(source))) {}

    // Reads keep their own reference, so closing while another thread reads frees nothing in use.
    std::shared_ptr<const Source> held() const {
        if (!source_) throw py::value_error("I/O operation on a closed source");
        return source_;
    }

    // Drops only this object's reference: the input stays open until every iterator and running
    // read has released its copy, while later calls here raise ValueError.
    void close() { source_.reset(); }

    std::string_view kind() const { return kind_label(held()->kind()); }
    std::uint64_t count() const { return held()->entry_count(); }

    py::object meta() const {
        const auto source = held();
        std::optional<InputFacts> facts;
        {
            py::gil_scoped_release unlocked;
            // Gathers the facts without the GIL; converting them to a dict needs the GIL back, so
            // that waits until the block ends, and the optional lets facts be declared before the
            // block and assigned inside it.
            facts = input_facts(*source);
        }
        return to_python(value_or_raise(to_value(*facts)));
    }

    EntryIterator entries(const std::optional<std::string>& label, const std::optional<py::iterable>& types,
                          const std::optional<py::iterable>& ids, std::string_view order) const {
        // The iterator receives this shared pointer, so iterating keeps working after close().
        auto source = held();
        EntryWalk walk{.order = parse_order(order)};
        // A label names the namespace as lookups read it; a DAT file ignores it.
        if (label) {
            auto ns = source->lookup_namespace(label);
            // A namespace that the lookup rejects raises ValueError with the library's message,
            // not quorvel.Error.
            if (!ns) throw py::value_error(ns.error().message());
            walk.namespace_ = *ns;
        }
        // Built while the GIL is held, since id_set iterates Python objects.
        EntryFilter filter{id_set(types, "a type"), id_set(ids, "an id")};
        // Offset order sorts every selected entry here; id order reads nothing until iterated.
        DatResult<EntryCursor> cursor = std::unexpected(DatError::other(""));
        {
            py::gil_scoped_release unlocked;
            // Replaces the placeholder error; a failure to create the cursor raises through
            // value_or_raise below.
            cursor = EntryCursor::create(*source, walk);
        }
        return entry_iterator(std::move(source), value_or_raise(std::move(cursor)), std::move(filter));
    }

    py::bytes read_id(std::uint32_t id, const std::optional<std::string>& label) const {
        const auto source = held();
        DatResult<std::vector<std::uint8_t>> data;
        {
            py::gil_scoped_release unlocked;
            // A missing id comes back as a NotFound error, which value_or_raise turns into
            // KeyError.
            data = source->read_file(label, id);
        }
        return to_bytes(value_or_raise(std::move(data)));
    }

    std::uint32_t decoded_size(const SourceEntry& entry) const {
        const auto source = held();
        // Checked before the GIL is released, so a mismatched entry raises ValueError without any
        // read.
        check_kind(*source, entry);
        DatResult<std::uint32_t> size;
        {
            py::gil_scoped_release unlocked;
            size = source->decoded_size(entry);
        }
        return value_or_raise(std::move(size));
    }

    py::bytes read_entry(const SourceEntry& entry, bool stored) const {
        const auto source = held();
        check_kind(*source, entry);
        DatResult<std::vector<std::uint8_t>> data;
        {
            py::gil_scoped_release unlocked;
            // stored picks the bytes as they lie in the input; otherwise read returns them
            // decompressed.
            data = stored ? source->read_stored(entry) : source->read(entry);
        }
        return to_bytes(value_or_raise(std::move(data)));
    }

private:
    // An entry names its bytes by position, so one of the other kind of input would read garbage.
    static void check_kind(const Source& source, const SourceEntry& entry) {
        // is_own_kind decides; a DAT entry passed to a QVA source, or the reverse, raises here.
        if (!source.is_own_kind(entry))
            throw py::value_error("the entry belongs to another kind of input");
    }

    std::shared_ptr<const Source> source_;
};

}  // namespace

void register_source(py::module_& module) {
    // Two overloads share the name read: pybind11 tries them in order, so an int selects read_id
    // and a quorvel.Entry, which the SourceEntry caster accepts, selects read_entry. Iterating the
    // source directly is entries() with no filter, in id order; __exit__ closes the source and
    // returns None, so exceptions propagate.
    py::class_<PySource>(module, "Source", "An open DAT file or QVA archive.")
        .def_property_readonly("kind", &PySource::kind, "\"DAT\" or \"QVA\".")
        .def_property_readonly("meta", &PySource::meta, "The facts meta --json shows, as a dict.")
        .def("__len__", &PySource::count)
        .def("__iter__", [](const PySource& s) { return s.entries(std::nullopt, std::nullopt, std::nullopt, "id"); })
        .def("entries", &PySource::entries, py::kw_only(), py::arg("namespace") = py::none(),
             py::arg("types") = py::none(), py::arg("ids") = py::none(), py::arg("order") = "id",
             "The entries, optionally of one namespace, some types or some ids, by id or by offset.")
        .def("read", &PySource::read_id, py::arg("id"), py::arg("namespace") = py::none(),
             "The decompressed bytes of the entry with this id.")
        .def("read", [](const PySource& s, const SourceEntry& entry) { return s.read_entry(entry, false); },
             py::arg("entry"), "The decompressed bytes of this entry.")
        .def("read_stored", [](const PySource& s, const SourceEntry& entry) { return s.read_entry(entry, true); },
             py::arg("entry"), "The entry's bytes as stored.")
        .def("decoded_size", &PySource::decoded_size, py::arg("entry"),
             "The length read(entry) returns for an intact entry: entry.size, except for a compressed DAT entry, "
             "whose size prefix is read from the file (4 bytes).")
        .def("weenies", [](const PySource& s, const std::optional<std::string>& label) { return weenie_lines(*s.held(), label); },
             py::kw_only(), py::arg("namespace") = py::none(),
             "Every object template as weenie-export prints it (of one namespace, or of each in turn): a list of "
             "dicts with the entry, key and weenie.")
        .def("landblocks", [](const PySource& s, const std::optional<std::string>& label) { return landblock_lines(*s.held(), label); },
             py::kw_only(), py::arg("namespace") = py::none(),
             "Every landblock as landblock-export prints it (of one namespace, or of each in turn): a list of dicts, "
             "terrain joined with its info.")
        .def("close", &PySource::close)
        .def("__enter__", [](PySource& s) -> PySource& { return s; })
        .def("__exit__", [](PySource& s, const py::args&) { s.close(); });

    module.def(
        "open",
        [](const std::filesystem::path& path) {
            // A placeholder so that the result can be assigned inside the unlocked block;
            // open_source's result always replaces it.
            Result<Source> source = std::unexpected(Error(""));
            {
                py::gil_scoped_release unlocked;
                source = open_source(path);
            }
            // A failure to open raises quorvel.Error with its causes chained.
            return PySource(value_or_raise(std::move(source)));
        },
        py::arg("path"), "Opens a DAT file or QVA archive by the program's rules (extension, then sibling).");
}

}  // namespace quorvel::python
