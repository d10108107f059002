// The lines of "list --json", written without the JSON writer: a listing has one per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "commands/list/list_line.hpp"
#include "quorvel/dat/source.hpp"

namespace quorvel {

/// Formats entries as compact JSON objects with the members of `write_entry_members`, each followed
/// by a line feed, for a listing of millions: the escaped namespace and type label are kept from one
/// entry to the next, and the digits come from tables, so a line costs no allocation and no general
/// formatter.
class EntryJsonLines {
public:
    /// The most bytes `write` writes: the namespace label escaped at its longest (32 bytes, each
    /// escaped as \u00XX), the type label (ours, and short) copied as a whole ColumnText slot, the
    /// numbers at their widest and the member names.
    static constexpr std::size_t max_line = 512;

    /// Writes the line of `entry` at `at`, where `max_line` bytes must be free, and returns its end.
    /// The line equals the Compact JsonWriter's text of `write_entry_members` in braces, plus the
    /// line feed. Cannot fail.
    char* write(char* at, const SourceEntry& entry);

private:
    const ColumnText& namespace_text(const ResourceNamespace& ns) {
        if (!namespace_ || !(*namespace_ == ns)) remember_namespace(ns);
        return *namespace_json_;
    }
    const ColumnText& type_label_text(std::uint32_t type) {
        if (type_ != type) remember_type(type);
        return *type_label_json_;
    }
    void remember_namespace(const ResourceNamespace& ns);
    void remember_type(std::uint32_t type);

    std::optional<ResourceNamespace> namespace_;
    std::optional<ColumnText> namespace_json_;
    std::optional<std::uint32_t> type_;
    std::optional<ColumnText> type_label_json_;
};

}  // namespace quorvel
