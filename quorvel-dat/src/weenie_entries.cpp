// Telling the entries that hold object templates apart, and decoding them.
#include "quorvel/dat/weenie_entries.hpp"

#include "quorvel/dat/file_type.hpp"
#include "quorvel/dat/records/spell_table.hpp"

namespace quorvel {

bool is_table_entry(const SourceEntry& entry) {
    if (!entry.namespace_) return id_prefix(entry.id) == portal_prefix(DatFileType::Table);
    return entry.type == static_cast<std::uint32_t>(DatFileType::Table);
}

bool is_template_entry(const SourceEntry& entry) { return is_table_entry(entry) && entry.id != SpellTable::file_id; }

DatResult<EntryTemplates> decode_templates(std::span<const std::uint8_t> bytes) {
    // A table's first field need not be its own id, so only decoding tells a table from a record.
    auto table = WeenieTable::unpack(bytes);
    if (table) return std::move(*table);
    auto weenie = Weenie::unpack(bytes);
    if (weenie) return std::move(*weenie);
    return std::unexpected(std::move(table.error()));
}

}  // namespace quorvel
