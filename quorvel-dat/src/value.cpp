// Member lookup of structured values.
#include "quorvel/dat/value.hpp"

namespace quorvel {

const Value* Value::find(std::string_view key) const {
    const auto* object = std::get_if<ValueObject>(&data);
    if (object == nullptr) return nullptr;
    for (const auto& [name, member] : *object)
        if (name == key) return &member;
    return nullptr;
}

}  // namespace quorvel
