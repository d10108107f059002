// Field-level differences of decoded records, on their structured forms.
#include "commands/diff/record_diff.hpp"

#include <fmt/format.h>

#include "quorvel/dat/file_type.hpp"
#include "quorvel/dat/records/landblock.hpp"
#include "quorvel/dat/records/spell_table.hpp"
#include "quorvel/dat/records/structured.hpp"
#include "quorvel/dat/records/weenie.hpp"
#include "quorvel/dat/weenie_entries.hpp"

namespace quorvel {

namespace {

// Unpacks the bytes as Record and converts the result to a Value; an unpack failure becomes the
// returned Error. CellLandblock's conversion takes a second argument, given std::nullopt here.
template <class Record>
Result<Value> decoded(std::span<const std::uint8_t> bytes) {
    auto record = Record::unpack(bytes);
    if (!record) return std::unexpected(Error(record.error()));
    if constexpr (std::same_as<Record, CellLandblock>) return to_value(*record, std::nullopt);
    else return to_value(*record);
}

// Reads the entry's decompressed bytes and decodes them by kind. A weenie entry decodes to one of
// several template types, and std::visit converts whichever one it holds.
Result<Value> structured_form(const Source& source, const SourceEntry& entry, RecordKind kind) {
    auto bytes = source.read(entry);
    if (!bytes) return std::unexpected(Error(bytes.error()));
    switch (kind) {
        case RecordKind::Weenie: {
            auto templates = decode_templates(*bytes);
            if (!templates) return std::unexpected(Error(templates.error()));
            return std::visit([](const auto& record) { return to_value(record); }, *templates);
        }
        case RecordKind::SpellTable: return decoded<SpellTable>(*bytes);
        case RecordKind::LandblockTerrain: return decoded<CellLandblock>(*bytes);
        case RecordKind::LandblockInfo: return decoded<LandblockInfo>(*bytes);
    }
    // Reached only when kind holds a value outside the four enumerators the switch handles.
    return std::unexpected(Error("Unknown record kind"));
}

// Items of a weenie's property families and of the landblock's restriction table are keyed by "key";
// the spell table's spells and spell sets by "id".
std::string_view item_key(RecordKind kind) { return kind == RecordKind::SpellTable ? "id" : "key"; }

// Unsigned ids print as eight hex digits when hex is set (2753 gives 00000AC1) and in decimal
// otherwise; signed ids print in decimal, strings as they are, and anything else as a question
// mark.
std::string id_text(const Value& id, bool hex) {
    if (const auto* n = std::get_if<std::uint64_t>(&id.data)) return hex ? fmt::format("{:08X}", *n) : std::to_string(*n);
    if (const auto* n = std::get_if<std::int64_t>(&id.data)) return std::to_string(*n);
    if (const auto* s = std::get_if<std::string>(&id.data)) return *s;
    return "?";
}

// The phrase an item of a keyed array is named by, after the array's member name.
std::string item_phrase(std::string_view array, const Value& id) {
    // Only weenies show their id in hex. Any array not named here uses its member name as the
    // noun, so "int" with id 25 reads "int 25".
    if (array == "weenies") return "weenie " + id_text(id, true);
    if (array == "spells") return "spell " + id_text(id, false);
    if (array == "spellSets") return "spell set " + id_text(id, false);
    return std::string(array) + " " + id_text(id, false);
}

}  // namespace

std::optional<RecordKind> record_kind(const SourceEntry& entry) {
    // Table entries are tested before the landblock ids, so an entry that passes is_table_entry is
    // a weenie unless its id is the spell table's file id.
    if (is_table_entry(entry)) return entry.id == SpellTable::file_id ? RecordKind::SpellTable : RecordKind::Weenie;
    if (is_landblock_terrain_id(entry.id)) return RecordKind::LandblockTerrain;
    if (is_landblock_info_id(entry.id)) return RecordKind::LandblockInfo;
    return std::nullopt;
}

// Dereferences both entries, so the pair must be present on both sides. The old side is read and
// decoded first, and a failure there returns before the new side is read.
Result<std::vector<FieldChange>> diff_records(const DiffSides& sides, const EntryPair& pair, RecordKind kind) {
    auto old_value = structured_form(sides.old_source, *pair.old_entry, kind);
    if (!old_value) return std::unexpected(std::move(old_value.error()));
    auto new_value = structured_form(sides.new_source, *pair.new_entry, kind);
    if (!new_value) return std::unexpected(std::move(new_value.error()));
    return diff_values(*old_value, *new_value, item_key(kind));
}

std::string readable_path(const ValuePath& path) {
    std::string text;
    const auto word = [&](std::string_view w) {
        if (!text.empty()) text += ' ';
        text += w;
    };
    // A path of weenies, ItemId 2753, weenie, properties, int, ItemId 25, value reads "weenie
    // 00000AC1 int 25": each key joins the item after it in one phrase, and the skipped members
    // and "properties" add no word.
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto* key = std::get_if<std::string>(&path[i]);
        const bool item_follows = i + 1 < path.size() && std::holds_alternative<ItemId>(path[i + 1]);
        if (key && item_follows) {
            word(item_phrase(*key, std::get<ItemId>(path[i + 1]).id));
            ++i;
            // A table's weenie and a property's value are what their item is; no word of their own.
            if (i + 1 < path.size() && std::holds_alternative<std::string>(path[i + 1])) {
                const auto& next = std::get<std::string>(path[i + 1]);
                if ((*key == "weenies" && next == "weenie") || next == "value") ++i;
            }
        } else if (key) {
            if (*key != "properties") word(*key);
        } else if (const auto* index = std::get_if<std::size_t>(&path[i])) {
            // Indices attach to the text before them without a space, so height, 3, 5 reads
            // "height[3][5]".
            text += fmt::format("[{}]", *index);
        } else {
            // An item with no key before it shows as its id alone, in decimal.
            word(id_text(std::get<ItemId>(path[i]).id, false));
        }
    }
    return text;
}

}  // namespace quorvel
