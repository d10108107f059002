// Which entries hold object templates: the table files the weenie commands search, and what a table
// file's bytes decode to.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "quorvel/dat/error.hpp"
#include "quorvel/dat/records/weenie.hpp"
#include "quorvel/dat/source.hpp"

namespace quorvel {

/// A table file as weenie-find sees it: a DAT entry whose id has the table prefix (its classified
/// type would miss the tables of a file whose header is not a portal's), an archive entry recorded
/// with the table type. Never fails.
bool is_table_entry(const SourceEntry& entry);

/// What weenie-export reads: every table file but the spell table, which shares the table range but
/// holds no templates. Never fails.
bool is_template_entry(const SourceEntry& entry);

/// The object templates one template entry holds: a table of them, or one bare weenie record.
using EntryTemplates = std::variant<WeenieTable, Weenie>;

/// The bytes of a template entry decoded: as a table file when they decode as one, otherwise as a
/// bare weenie record when they decode as that. Fails with the table's decoding error when they
/// decode as neither.
DatResult<EntryTemplates> decode_templates(std::span<const std::uint8_t> bytes);

}  // namespace quorvel
