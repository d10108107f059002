// Telling the entries that hold object templates apart.
#include "quorvel/dat/weenie_entries.hpp"

#include "quorvel/common/byte_cursor.hpp"
#include "quorvel/dat/file_type.hpp"
#include "quorvel/dat/records/spell_table.hpp"

namespace quorvel {

bool is_table_entry(const SourceEntry& entry) {
    if (!entry.namespace_) return id_prefix(entry.id) == portal_prefix(DatFileType::Table);
    return entry.type == static_cast<std::uint32_t>(DatFileType::Table);
}

bool is_template_entry(const SourceEntry& entry) { return is_table_entry(entry) && entry.id != SpellTable::file_id; }

bool holds_weenie_table(const SourceEntry& entry, std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && load_le<std::uint32_t>(bytes.data()) == entry.id;
}

}  // namespace quorvel
