// quorvel.Error and the translation of library failures into it.
#include "errors.hpp"

namespace py = pybind11;

namespace quorvel::python {

namespace {

// The exception type lives as long as the interpreter holds the module.
PyObject* error_type = nullptr;

void set_chained_error(const Error& error) {
    const auto& messages = error.messages();
    // Built from the innermost cause outwards, so each exception can take the one below as its cause.
    py::object inner;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        py::object outer = py::reinterpret_borrow<py::object>(error_type)(py::str(*it));
        if (inner) PyException_SetCause(outer.ptr(), inner.release().ptr());
        inner = std::move(outer);
    }
    PyErr_SetObject(error_type, inner.ptr());
}

}  // namespace

void register_errors(py::module_& module) {
    static py::exception<ChainedError> type(module, "Error", PyExc_Exception);
    type.doc() = "A failed operation: the message is the program's error text, its causes chained as __cause__.";
    error_type = type.ptr();
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const ChainedError& chained) {
            set_chained_error(chained.error);
        }
    });
}

void set_python_error(std::exception_ptr thrown) {
    // The outer handler also takes a failure to build the chained error.
    try {
        try {
            std::rethrow_exception(thrown);
        } catch (const ChainedError& chained) {
            set_chained_error(chained.error);
        }
    } catch (...) {
        py::detail::translate_exception(std::current_exception());
    }
}

void raise(const DatError& error) {
    if (error.kind() == DatErrorKind::NotFound) throw py::key_error(error.message());
    throw ChainedError{Error(error)};
}

void raise(Error error) { throw ChainedError{std::move(error)}; }

}  // namespace quorvel::python
