// Which entries hold object templates: the table files the weenie commands search, and how a table
// file is told from a bare weenie record.
#pragma once

#include <cstdint>
#include <span>

#include "quorvel/dat/source.hpp"

namespace quorvel {

/// A table file as weenie-find sees it: a DAT entry whose id has the table prefix (its classified
/// type would miss the tables of a file whose header is not a portal's), an archive entry recorded
/// with the table type. Never fails.
bool is_table_entry(const SourceEntry& entry);

/// What weenie-export reads: every table file but the spell table, which shares the table range but
/// holds no templates. Never fails.
bool is_template_entry(const SourceEntry& entry);

/// Whether the bytes of a table-range entry are a table file rather than a bare weenie record: a
/// table file starts with its own id, a weenie record with its class id. Never fails.
bool holds_weenie_table(const SourceEntry& entry, std::span<const std::uint8_t> bytes);

}  // namespace quorvel
