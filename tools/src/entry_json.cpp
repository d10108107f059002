// An entry's JSON members: the index data, with the id also as the hex text users search by.
#include "quorvel/tools/entry_json.hpp"

#include "quorvel/tools/type_label.hpp"

namespace quorvel {

void write_entry_members(JsonWriter& w, const SourceEntry& entry) {
    write_entry_id_members(w, entry);
    w.key("type");
    w.number(entry.type);
    w.key("typeLabel");
    w.text(type_label(entry.type));
    w.key("size");
    w.number(entry.size);
    w.key("offset");
    w.number(entry.offset);
    w.key("flags");
    w.number(entry.flags);
    if (entry.namespace_) {
        w.key("compressed");
        w.boolean(entry.compressed);
    }
}

}  // namespace quorvel
