// A sink for the structured walks that builds a Value, the twin of the JSON writer.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel/dat/value.hpp"

namespace quorvel {

/// Builds one Value from the calls a walk makes; `take` hands it over once the outermost array or
/// object is closed. Calls out of order are the walk's bug, not data's, and are not checked.
class ValueBuilder {
public:
    void begin_object() { open(ValueObject{}); }
    void end_object() { close(); }
    void begin_array() { open(ValueArray{}); }
    void end_array() { close(); }
    void key(std::string_view name) { key_ = std::string(name); }

    void null() { add(Value(nullptr)); }
    void boolean(bool flag) { add(Value(flag)); }
    template <class Number>
    void number(Number value) {
        add(Value(value));
    }
    void text(std::string_view value) { add(Value(value)); }

    Value take() { return std::move(result_); }

private:
    void open(Value container) { open_.push_back({std::move(key_), std::move(container)}); }

    void close() {
        auto [key, container] = std::move(open_.back());
        open_.pop_back();
        key_ = std::move(key);
        add(std::move(container));
    }

    void add(Value value) {
        if (open_.empty()) {
            result_ = std::move(value);
            return;
        }
        Value& parent = open_.back().second;
        if (auto* object = std::get_if<ValueObject>(&parent.data)) object->emplace_back(std::move(key_), std::move(value));
        else std::get<ValueArray>(parent.data).push_back(std::move(value));
    }

    // Each open container with the key it will be filed under in its parent.
    std::vector<std::pair<std::string, Value>> open_;
    std::string key_;
    Value result_;
};

}  // namespace quorvel
