// The differences between two structured values, field by field: what diff shows under a changed
// record, so that it names the same fields as the JSON outputs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quorvel/dat/value.hpp"

namespace quorvel {

/// One step from a value into a part of it: an object member by its key, an array element by its
/// index, or an item of a keyed array by the value of its identifying member.
struct ItemId {
    Value id;
    bool operator==(const ItemId&) const = default;
};
using PathStep = std::variant<std::string, std::size_t, ItemId>;
using ValuePath = std::vector<PathStep>;

/// One difference: a part present on both sides with different values, or on one side only.
struct FieldChange {
    ValuePath path;
    /// None when the part was added.
    std::optional<Value> old_value;
    /// None when the part was removed.
    std::optional<Value> new_value;

    bool operator==(const FieldChange&) const = default;
};

/// Every difference between `old_value` and `new_value`, in the order of their parts (a part only in
/// `old_value` where it stood there). Objects are compared member by member; arrays whose elements are
/// all objects holding the member `item_key`, on both sides, item by item matched by that member
/// (items added and removed are changes of their own); other arrays element by element. Values of
/// different kinds are one change. Floats compare by their bits, so NaN equals NaN. Never fails.
std::vector<FieldChange> diff_values(const Value& old_value, const Value& new_value, std::string_view item_key = "id");

}  // namespace quorvel
