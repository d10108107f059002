// Numbers given to the module's functions, checked before any C++ conversion could fail on them
// with an error that names neither the argument nor the limit.
#include "arguments.hpp"

#include <fmt/format.h>

namespace py = pybind11;

namespace quorvel::python {

std::uint64_t number_up_to(py::handle value, std::string_view what, std::uint64_t high) {
    if (!PyLong_Check(value.ptr()))
        throw py::type_error(fmt::format("{} must be an int, not {}", what, Py_TYPE(value.ptr())->tp_name));
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0 || number < 0 || static_cast<std::uint64_t>(number) > high)
        throw py::value_error(
            fmt::format("{} must be from 0 to {}, not {}", what, high, py::str(value).cast<std::string>()));
    return static_cast<std::uint64_t>(number);
}

}  // namespace quorvel::python
