// What changed inside the records a decoder reads: the field-level differences of their structured
// forms, and the paths of those differences as a person reads them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/diff/entry_diff.hpp"
#include "quorvel/dat/value_diff.hpp"

namespace quorvel {

/// The kinds of record diff decodes.
enum class RecordKind { Weenie, SpellTable, LandblockTerrain, LandblockInfo };

/// The kind of record the entry holds, when a decoder reads it: a table-range entry (weenie tables and
/// bare weenie records, as weenie-export selects them, or the spell table) or a landblock's terrain or
/// info record. Never fails.
std::optional<RecordKind> record_kind(const SourceEntry& entry);

/// The field-level differences between the two versions of a changed entry of `kind`. Fails when
/// either side cannot be read or decoded.
Result<std::vector<FieldChange>> diff_records(const DiffSides& sides, const EntryPair& pair, RecordKind kind);

/// The path of a change as a person reads it: "spell 27 power", "weenie 00000AC1 int 25",
/// "height[3][5]". Never fails.
std::string readable_path(const ValuePath& path);

}  // namespace quorvel
