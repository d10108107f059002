// A structured value: how a decoded record looks to the JSON outputs, the Python module and diff, so
// that all three see the same keys and the same typed values.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvel {

struct Value;

using ValueArray = std::vector<Value>;
/// Members in the order they are written; keys are unique by construction, not checked.
using ValueObject = std::vector<std::pair<std::string, Value>>;

/// Null, a boolean, a signed or unsigned integer, a float kept at its decoded width, a text, an array
/// or an object. Floats stay float or double so that each is written as the shortest text that reads
/// back to the same value of its own width.
struct Value {
    using Data = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, float, double, std::string,
                              ValueArray, ValueObject>;
    Data data;

    Value() = default;
    Value(std::nullptr_t) {}                            // NOLINT: values convert implicitly
    Value(bool flag) : data(flag) {}                    // NOLINT
    template <std::signed_integral T>
    Value(T number) : data(static_cast<std::int64_t>(number)) {}  // NOLINT
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool>)
    Value(T number) : data(static_cast<std::uint64_t>(number)) {}  // NOLINT
    Value(float number) : data(number) {}               // NOLINT
    Value(double number) : data(number) {}              // NOLINT
    Value(std::string text) : data(std::move(text)) {}  // NOLINT
    Value(std::string_view text) : data(std::string(text)) {}  // NOLINT
    Value(const char* text) : data(std::string(text)) {}       // NOLINT
    Value(ValueArray array) : data(std::move(array)) {}        // NOLINT
    Value(ValueObject object) : data(std::move(object)) {}     // NOLINT

    bool operator==(const Value&) const = default;

    /// The member named `key` of an object, or null when there is none or this is no object.
    const Value* find(std::string_view key) const;
};

}  // namespace quorvel
