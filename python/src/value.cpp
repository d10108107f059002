// Structured values to Python objects, one alternative at a time.
#include "value.hpp"

#include "quorvel/common/overloaded.hpp"

namespace py = pybind11;

namespace quorvel::python {

py::object to_python(const Value& value) {
    return std::visit(
        Overloaded{
            [](std::nullptr_t) -> py::object { return py::none(); },
            [](bool flag) -> py::object { return py::bool_(flag); },
            [](std::int64_t number) -> py::object { return py::int_(number); },
            [](std::uint64_t number) -> py::object { return py::int_(number); },
            [](float number) -> py::object { return py::float_(static_cast<double>(number)); },
            [](double number) -> py::object { return py::float_(number); },
            // Decoded texts are UTF-8 by the time they are values; a stray byte is replaced, not raised.
            [](const std::string& text) -> py::object {
                return py::reinterpret_steal<py::object>(
                    PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
            },
            [](const ValueArray& array) -> py::object {
                py::list list(array.size());
                for (std::size_t i = 0; i < array.size(); ++i) list[i] = to_python(array[i]);
                return list;
            },
            [](const ValueObject& object) -> py::object {
                py::dict dict;
                for (const auto& [key, member] : object) dict[py::str(key)] = to_python(member);
                return dict;
            },
        },
        value.data);
}

}  // namespace quorvel::python
