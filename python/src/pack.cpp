// Packing a directory as qva-pack does, and writing an archive from bytes; both without the GIL.
#include "pack.hpp"

#include <optional>
#include <string>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "arguments.hpp"
#include "errors.hpp"
#include "quorvel/dat/archive/directory_pack.hpp"
#include "quorvel/dat/archive/qva_writer.hpp"
#include "quorvel/dat/dataset_labels.hpp"

namespace py = pybind11;

namespace quorvel::python {

namespace {

// The library's writer, which a write consumes: a second write is a usage error, not an empty archive.
class PyQvaWriter {
public:
    // The optional is engaged from construction, so the flag lands on the very writer that every
    // add fills, and it applies to the whole archive when write runs.
    explicit PyQvaWriter(bool compress) { writer_->compress = compress; }

    // Copies the bytes out of the Python object into a vector the writer owns, so the caller may
    // drop data afterwards; once the archive is written, pending() raises ValueError, and a
    // rejected add raises through value_or_raise.
    void add(std::uint32_t id, std::uint32_t type, const py::bytes& data, const std::string& label) {
        const std::string_view view(data);
        std::vector<std::uint8_t> payload(view.begin(), view.end());
        value_or_raise(pending().add(label, id, type, std::move(payload)));
    }

    void write(const std::filesystem::path& path) {
        // The writer is moved out and the optional emptied while the GIL is still held, so any
        // later add or write raises ValueError, even when this write fails.
        QvaWriter writer = std::move(pending());
        writer_.reset();
        DatResult<void> written;
        {
            py::gil_scoped_release unlocked;
            written = std::move(writer).write(path);
        }
        // A failed write is raised as quorvel.Error with this context added to the library's
        // error.
        if (!written) raise(Error(written.error()).context("Failed to write QVA file"));
    }

private:
    QvaWriter& pending() {
        if (!writer_) throw py::value_error("the archive has already been written");
        return *writer_;
    }

    std::optional<QvaWriter> writer_{std::in_place};
};

}  // namespace

void register_pack(py::module_& module) {
    module.def(
        "pack",
        [](const std::filesystem::path& directory, const std::filesystem::path& path, bool compress,
           const py::object& jobs_number, bool dictionaries) {
            // Arguments are checked before the GIL is released, since reading jobs_number touches
            // a Python object; a bad value raises before any file is read.
            const auto jobs = static_cast<unsigned>(number_up_to(jobs_number, "jobs", PackOptions::max_jobs));
            if (dictionaries && !compress) throw py::value_error("dictionaries need compress");
            // Given a value only so that it can be assigned inside the unlocked block;
            // pack_directory's result always replaces it.
            Result<std::uint64_t> packed = 0;
            {
                py::gil_scoped_release unlocked;
                packed = pack_directory(directory, path,
                                        PackOptions{.compress = compress, .dictionaries = dictionaries, .jobs = jobs});
            }
            // Returns the number of entries packed, or raises quorvel.Error.
            return value_or_raise(std::move(packed));
        },
        py::arg("directory"), py::arg("path"), py::arg("compress") = true, py::arg("jobs") = 0,
        py::arg("dictionaries") = false,
        "Packs the [ID].[TYPE] files of a directory into a QVA archive as qva-pack does, compressing on "
        "`jobs` threads (1 to 32, or 0 for one per core), with dictionaries trained per type as "
        "qva-pack -c --dict when `dictionaries` is set; returns the number of entries.");

    py::class_<PyQvaWriter>(module, "QvaWriter", "Collects entries in memory and writes them as one QVA archive.")
        .def(py::init<bool>(), py::kw_only(), py::arg("compress") = true)
        .def("add", &PyQvaWriter::add, py::arg("id"), py::arg("type"), py::arg("data"),
             py::arg("namespace") = std::string(portal_namespace_label),
             "Adds an entry; fails for an invalid namespace or an id already added to it.")
        .def("write", &PyQvaWriter::write, py::arg("path"),
             "Writes the archive, entries sorted by namespace and id; the writer is then spent.");
}

}  // namespace quorvel::python
