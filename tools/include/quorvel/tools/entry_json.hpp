// An entry in JSON: its naming members, its whole index data as members ("info --json") or as the
// lines of "list --json"; and its label in problem lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

/// Formats entries as compact JSON objects with those members, each followed by a line feed, for a
/// listing of millions: the escaped namespace and type label are kept from one entry to the next,
/// and one buffer is reused, so a line costs no allocation.
class EntryJsonLines {
public:
    /// The line of `entry`, valid until the next call. Equals the Compact JsonWriter's text of
    /// `write_entry_members` in braces, plus the line feed. Cannot fail.
    std::string_view format(const SourceEntry& entry);

private:
    std::string_view namespace_text(const ResourceNamespace& ns);
    std::string_view type_label_text(std::uint32_t type);

    std::string line_;
    std::optional<ResourceNamespace> namespace_;
    std::string namespace_json_;
    std::optional<std::uint32_t> type_;
    std::string type_label_json_;
};

}  // namespace quorvel
