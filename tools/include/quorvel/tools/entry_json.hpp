// An entry in JSON: its naming members and its whole index data as members; and its label in
// problem lines.
#pragma once

#include <string>

#include "quorvel/dat/source.hpp"
#include "quorvel/tools/json_writer.hpp"

namespace quorvel {

/// "0E000003" for a DAT entry, "eor/portal:0E000003" for an archive entry, as problem lines name
/// entries. Never fails.
std::string entry_label(const SourceEntry& entry);

/// Writes the members that name `entry` into the open object of `w`: id, hex and, for an archive
/// entry, namespace. Never fails.
void write_entry_id_members(JsonWriter& w, const SourceEntry& entry);

/// Writes the members of `entry` into the open object of `w`: id, hex, the namespace of an archive
/// entry, type, typeLabel, size, offset, flags and, for an archive entry, compressed. Cannot fail
/// (every text is a checked namespace label or a type label).
void write_entry_members(JsonWriter& w, const SourceEntry& entry);

}  // namespace quorvel
