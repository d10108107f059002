// quorvel.Entry, whose attributes are Python objects made once with the entry, and the iterator that
// makes entries from a cursor over a walk, a batch at a time.
#include "entry.hpp"

#include <structmember.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "errors.hpp"
#include "quorvel/dat/file_type.hpp"

namespace py = pybind11;

namespace quorvel::python {

namespace {

// Object members rather than integer ones: the interpreter reads an object member straight from the
// instance, where an integer member makes a new int at every read and takes the slow attribute path.
struct EntryObject {
    PyObject_HEAD
    PyObject* id;
    PyObject* type;
    PyObject* type_label;
    PyObject* size;
    PyObject* stored_size;
    PyObject* offset;
    PyObject* flags;
    PyObject* compressed;
    PyObject* namespace_;
    // For reads, equality and repr.
    SourceEntry record;
};
static_assert(std::is_standard_layout_v<EntryObject> && std::is_trivially_destructible_v<SourceEntry>);

PyMemberDef entry_members[] = {
    {"id", T_OBJECT_EX, offsetof(EntryObject, id), READONLY, nullptr},
    {"type", T_OBJECT_EX, offsetof(EntryObject, type), READONLY, nullptr},
    {"type_label", T_OBJECT_EX, offsetof(EntryObject, type_label), READONLY, nullptr},
    {"size", T_OBJECT_EX, offsetof(EntryObject, size), READONLY, nullptr},
    {"stored_size", T_OBJECT_EX, offsetof(EntryObject, stored_size), READONLY, nullptr},
    {"offset", T_OBJECT_EX, offsetof(EntryObject, offset), READONLY, nullptr},
    {"flags", T_OBJECT_EX, offsetof(EntryObject, flags), READONLY, nullptr},
    {"compressed", T_OBJECT_EX, offsetof(EntryObject, compressed), READONLY, nullptr},
    {"namespace", T_OBJECT_EX, offsetof(EntryObject, namespace_), READONLY, nullptr},
    {},
};

std::span<const PyMemberDef> attributes() { return {entry_members, std::size(entry_members) - 1}; }

PyObject*& attribute(PyObject* entry, const PyMemberDef& member) {
    return *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(entry) + member.offset);
}

PyTypeObject* entry_type = nullptr;
PyTypeObject* iterator_type = nullptr;

// One interned string per type label, in the order of dat_file_types(), then "Unknown" for a code that
// names no type. Made once; the module is never unloaded.
std::vector<PyObject*> type_labels;

PyObject* type_label(std::uint32_t code) {
    const auto types = dat_file_types();
    const auto it = std::ranges::lower_bound(types, code, {}, [](const auto& t) { return std::uint32_t(t.type); });
    const bool named = it != types.end() && std::uint32_t(it->type) == code;
    return type_labels[named ? std::size_t(it - types.begin()) : types.size()];
}

// Runs a slot's body, turning a C++ exception into the Python error a slot must return instead.
template <class Body>
PyObject* guarded(Body&& body) {
    try {
        return body();
    } catch (...) {
        set_python_error(std::current_exception());
        return nullptr;
    }
}

PyObject* new_entry(const SourceEntry& record, PyObject* label, PyObject* ns) {
    auto* self = PyObject_New(EntryObject, entry_type);
    if (!self) return nullptr;
    new (&self->record) SourceEntry(record);
    self->id = PyLong_FromUnsignedLong(record.id);
    self->type = PyLong_FromUnsignedLong(record.type);
    self->type_label = Py_NewRef(label);
    self->size = PyLong_FromUnsignedLong(record.size);
    // An entry stored as it is has one length; one int then serves both.
    self->stored_size = record.stored_size == record.size && self->size ? Py_NewRef(self->size)
                                                                         : PyLong_FromUnsignedLong(record.stored_size);
    self->offset = PyLong_FromUnsignedLongLong(record.offset);
    self->flags = PyLong_FromUnsignedLong(record.flags);
    self->compressed = PyBool_FromLong(record.compressed);
    self->namespace_ = Py_NewRef(ns);
    auto* entry = reinterpret_cast<PyObject*>(self);
    if (std::ranges::any_of(attributes(), [&](const PyMemberDef& member) { return !attribute(entry, member); })) {
        Py_DECREF(entry);
        return nullptr;
    }
    return entry;
}

void entry_dealloc(PyObject* entry) {
    for (const auto& member : attributes()) Py_XDECREF(attribute(entry, member));
    PyTypeObject* type = Py_TYPE(entry);
    type->tp_free(entry);
    Py_DECREF(type);
}

PyObject* entry_repr(PyObject* entry) {
    return guarded([&] {
        const auto& record = *entry_record(entry);
        const std::string ns = record.namespace_ ? fmt::format("{}:", record.namespace_->as_str()) : "";
        const auto text =
            fmt::format("<quorvel.Entry {}{:08X} type=0x{:X} size={}>", ns, record.id, record.type, record.size);
        return PyUnicode_FromStringAndSize(text.data(), Py_ssize_t(text.size()));
    });
}

PyObject* entry_compare(PyObject* left, PyObject* right, int op) {
    const auto* a = entry_record(left);
    const auto* b = entry_record(right);
    if (!a || !b || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
    return PyBool_FromLong((*a == *b) == (op == Py_EQ));
}

PyObject* entry_to_dict(PyObject* entry, PyObject*) {
    PyObject* dict = PyDict_New();
    if (!dict) return nullptr;
    for (const auto& member : attributes()) {
        if (PyDict_SetItemString(dict, member.name, attribute(entry, member)) < 0) {
            Py_DECREF(dict);
            return nullptr;
        }
    }
    return dict;
}

PyMethodDef entry_methods[] = {
    {"to_dict", entry_to_dict, METH_NOARGS, "to_dict(self: quorvel._quorvel.Entry) -> dict\n\nThe attributes as a dict, one row of a table."},
    {},
};

PyType_Slot entry_slots[] = {
    {Py_tp_doc, const_cast<char*>("One entry of a DAT file or QVA archive, as its index records it.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(entry_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(entry_repr)},
    {Py_tp_richcompare, reinterpret_cast<void*>(entry_compare)},
    {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
    {Py_tp_members, entry_members},
    {Py_tp_methods, entry_methods},
    {},
};

PyType_Spec entry_spec = {"quorvel._quorvel.Entry", sizeof(EntryObject), 0,
                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, entry_slots};

struct IteratorState {
    std::shared_ptr<const Source> source;
    EntryCursor cursor;
    EntryFilter filter;
    std::vector<SourceEntry> batch{};
    std::size_t next = 0;
    // The label of the last type met; entries of one type mostly come in a run.
    std::uint32_t last_type = 0;
    PyObject* last_label = nullptr;
    // Set while a batch is read without the GIL, so that another thread's next() cannot touch it.
    bool reading = false;
    // One string per namespace met; the entries of one namespace mostly come in a run.
    std::vector<std::pair<ResourceNamespace, py::object>> namespaces{};
    std::size_t last_namespace = 0;

    PyObject* label_of(std::uint32_t code) {
        if (!last_label || code != last_type) {
            last_type = code;
            last_label = type_label(code);
        }
        return last_label;
    }

    // Throws when the string cannot be made.
    PyObject* namespace_label(const std::optional<ResourceNamespace>& ns) {
        if (!ns) return Py_None;
        if (last_namespace < namespaces.size() && namespaces[last_namespace].first == *ns)
            return namespaces[last_namespace].second.ptr();
        auto known = std::ranges::find(namespaces, *ns, &std::pair<ResourceNamespace, py::object>::first);
        if (known == namespaces.end()) {
            namespaces.emplace_back(*ns, py::str(ns->as_str()));
            known = namespaces.end() - 1;
        }
        last_namespace = std::size_t(known - namespaces.begin());
        return known->second.ptr();
    }

    // Refills the batch; false at the end.
    bool refill() {
        // Large enough that the GIL changes hands rarely, small enough to stay in cache.
        constexpr std::size_t batch_size = 1024;
        DatResult<void> read;
        std::exception_ptr failure;
        reading = true;
        {
            py::gil_scoped_release unlocked;
            try {
                // Until an entry passes the filter, or the cursor ends or fails.
                while ((read = cursor.next(batch, batch_size)) && !batch.empty()) {
                    std::erase_if(batch, [&](const SourceEntry& entry) { return !filter.keeps(entry); });
                    if (!batch.empty()) break;
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }
        reading = false;
        next = 0;
        if (failure) std::rethrow_exception(failure);
        value_or_raise(std::move(read));
        return !batch.empty();
    }
};

struct IteratorObject {
    PyObject_HEAD
    IteratorState state;
};

IteratorState& state_of(PyObject* iterator) { return reinterpret_cast<IteratorObject*>(iterator)->state; }

// The state, unless another thread is refilling its batch.
IteratorState& idle_state_of(PyObject* iterator) {
    auto& state = state_of(iterator);
    if (state.reading) throw py::value_error("the entry iterator is already running in another thread");
    return state;
}

PyObject* iterator_next(PyObject* iterator) {
    return guarded([&]() -> PyObject* {
        auto& state = idle_state_of(iterator);
        if (state.next == state.batch.size() && !state.refill()) return nullptr;
        const auto& record = state.batch[state.next];
        PyObject* entry = new_entry(record, state.label_of(record.type), state.namespace_label(record.namespace_));
        if (entry) ++state.next;
        return entry;
    });
}

PyObject* iterator_length_hint(PyObject* iterator, PyObject*) {
    return guarded([&] {
        const auto& state = idle_state_of(iterator);
        return PyLong_FromSize_t(state.batch.size() - state.next + state.cursor.remaining());
    });
}

void iterator_dealloc(PyObject* iterator) {
    state_of(iterator).~IteratorState();
    PyTypeObject* type = Py_TYPE(iterator);
    type->tp_free(iterator);
    Py_DECREF(type);
}

PyMethodDef iterator_methods[] = {
    {"__length_hint__", iterator_length_hint, METH_NOARGS, nullptr},
    {},
};

PyType_Slot iterator_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(iterator_dealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(iterator_next)},
    {Py_tp_methods, iterator_methods},
    {},
};

PyType_Spec iterator_spec = {"quorvel._quorvel.EntryIterator", sizeof(IteratorObject), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, iterator_slots};

PyTypeObject* ready(PyType_Spec& spec) {
    auto* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    if (!type) throw py::error_already_set();
    return type;
}

}  // namespace

void register_entries(py::module_& module) {
    for (const auto& info : dat_file_types()) type_labels.push_back(py::str(info.label).release().ptr());
    type_labels.push_back(py::str("Unknown").release().ptr());
    for (PyObject*& label : type_labels) PyUnicode_InternInPlace(&label);
    entry_type = ready(entry_spec);
    iterator_type = ready(iterator_spec);
    module.attr("Entry") = py::handle(reinterpret_cast<PyObject*>(entry_type));
    module.attr("EntryIterator") = py::handle(reinterpret_cast<PyObject*>(iterator_type));
}

EntryIterator entry_iterator(std::shared_ptr<const Source> source, EntryCursor cursor, EntryFilter filter) {
    auto* self = PyObject_New(IteratorObject, iterator_type);
    if (!self) throw py::error_already_set();
    new (&self->state) IteratorState{std::move(source), std::move(cursor), std::move(filter)};
    return {py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(self))};
}

const SourceEntry* entry_record(py::handle object) {
    if (Py_TYPE(object.ptr()) != entry_type) return nullptr;
    return &reinterpret_cast<EntryObject*>(object.ptr())->record;
}

}  // namespace quorvel::python
