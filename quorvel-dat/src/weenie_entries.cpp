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
    // A table's first field need not be its own id, so only decoding tells a table from a record. A
    // record can also pass for a short table (one whose count field is 0, say), so a form that spans
    // every byte wins over one that leaves some over.
    std::size_t table_end = 0;
    std::size_t weenie_end = 0;
    auto table = WeenieTable::unpack(bytes, &table_end);
    auto weenie = Weenie::unpack(bytes, &weenie_end);
    if (table && (table_end == bytes.size() || !weenie || weenie_end != bytes.size())) return std::move(*table);
    if (weenie) return std::move(*weenie);
    return std::unexpected(std::move(table.error()));
}

}  // namespace quorvel
