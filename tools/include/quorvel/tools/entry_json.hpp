// An entry in JSON: its whole index data as members (the members naming it are the library's
// write_entry_id_members).
#pragma once

#include <string>

#include "quorvel/dat/record_walks.hpp"
#include "quorvel/dat/source.hpp"
#include "quorvel/tools/json_writer.hpp"

namespace quorvel {

/// Writes the members of `entry` into the open object of `w`: id, hex, the namespace of an archive
/// entry, type, typeLabel, size, offset, flags and, for an archive entry, compressed. Cannot fail
/// (every text is a checked namespace label or a type label).
void write_entry_members(JsonWriter& w, const SourceEntry& entry);

}  // namespace quorvel
