// How an entry is named in the JSON outputs and in the lines that report it.
#pragma once

#include <string>

#include "quorvel/dat/source.hpp"
#include "quorvel/tools/json_writer.hpp"

namespace quorvel {

/// "0E000003" for a DAT entry, "eor/portal:0E000003" for an archive entry. Never fails.
std::string entry_label(const SourceEntry& entry);

/// Writes the members "id", "hex" and, for an archive entry, "namespace". Never fails.
void write_entry_members(JsonWriter& w, const SourceEntry& entry);

}  // namespace quorvel
