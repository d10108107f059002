// Entry ids as JSON members and as report labels.
#include "quorvel/tools/entry_json.hpp"

#include <fmt/format.h>

#include "quorvel/dat/records/structured.hpp"

namespace quorvel {

std::string entry_label(const SourceEntry& entry) {
    if (entry.namespace_) return fmt::format("{}:{:08X}", entry.namespace_->as_str(), entry.id);
    return hex_id(entry.id);
}

void write_entry_members(JsonWriter& w, const SourceEntry& entry) {
    w.key("id");
    w.number(entry.id);
    w.key("hex");
    w.text(hex_id(entry.id));
    if (entry.namespace_) {
        w.key("namespace");
        w.text(entry.namespace_->as_str());
    }
}

}  // namespace quorvel
