// The members of an entry's JSON object: the index data, with the id also as the hex text users search by.
#include "quorvel/tools/entry_json.hpp"

#include <fmt/format.h>

#include "quorvel/dat/file_type.hpp"

namespace quorvel {

void write_entry_members(JsonWriter& w, const SourceEntry& entry) {
    char hex[8];
    fmt::format_to_n(hex, sizeof hex, "{:08X}", entry.id);
    w.key("id");
    w.number(entry.id);
    w.key("hex");
    w.text({hex, sizeof hex});
    if (entry.namespace_) {
        w.key("namespace");
        w.text(entry.namespace_->as_str());
    }
    w.key("type");
    w.number(entry.type);
    w.key("typeLabel");
    w.text(label(static_cast<DatFileType>(entry.type)));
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
