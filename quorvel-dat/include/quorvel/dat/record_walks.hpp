// Walks over every object template and every landblock of an input, over all its namespaces or one:
// which entries they read, each entry's records decoded, and the lines the exports make of them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/dat/error_chain.hpp"
#include "quorvel/dat/records/landblock.hpp"
#include "quorvel/dat/records/structured.hpp"
#include "quorvel/dat/records/weenie.hpp"
#include "quorvel/dat/source.hpp"
#include "quorvel/dat/value.hpp"
#include "quorvel/dat/weenie_entries.hpp"

namespace quorvel {

/// The namespace a command over the whole input walks: the named one, or the only one; none for a
/// DAT file or an archive without entries. Fails when the label is invalid or names no namespace of
/// the archive ("Namespace \"LABEL\" not found in the archive"), or when none is named and the
/// archive has several.
Result<std::optional<ResourceNamespace>> whole_input_namespace(const Source& source,
                                                               const std::optional<std::string>& label);

/// The namespaces a walk over the whole input visits one after another: the named one (as
/// whole_input_namespace), or without a label every namespace of an archive in ascending order; for a
/// DAT file the one walk that ignores namespaces. Fails as whole_input_namespace for a label.
Result<std::vector<std::optional<ResourceNamespace>>> walk_namespaces(const Source& source,
                                                                      const std::optional<std::string>& label);

/// An entry a record walk could not read or decode: what it was reading ("entry", "weenie table or
/// record", "landblock"), as messages name it, and why.
struct RecordFailure {
    SourceEntry entry;
    std::string_view what;
    Error error;

    /// The error that stops a walk at the entry: "Failed to decode WHAT LABEL", caused by `error`.
    Error stop() &&;
};

template <class T>
using EntryRecord = std::expected<T, RecordFailure>;

/// The entries that hold object templates (is_template_entry), by ascending id: of a DAT file, of the
/// archive namespace `label` names (as whole_input_namespace), or without a label of every namespace
/// of an archive in ascending order. Fails as whole_input_namespace for a label, or when an archive's
/// index cannot be read.
Result<std::vector<SourceEntry>> template_entries(const Source& source, const std::optional<std::string>& label);

/// The templates of one entry that template_entries gives. Fails with "entry" when it cannot be read,
/// and with "weenie table or record" when its bytes decode as neither.
EntryRecord<EntryTemplates> read_templates(const Source& source, const SourceEntry& entry);

/// One template of an entry, with its key in a table (none for a bare record).
struct KeyedTemplate {
    std::optional<std::uint32_t> key;
    const Weenie* weenie = nullptr;
};

/// The templates of `templates`, which must outlive them: the bare record, or a table's by ascending
/// key. Never fails.
std::vector<KeyedTemplate> templates_by_key(const EntryTemplates& templates);

/// The members that name `entry` in an open object: id, hex and, for an archive entry, namespace.
template <class Sink>
void write_entry_id_members(Sink& sink, const SourceEntry& entry) {
    structured::write_entry_id(sink, entry.id);
    if (entry.namespace_) {
        sink.key("namespace");
        sink.text(entry.namespace_->as_str());
    }
}

/// weenie-export's line for a template: the members naming its entry, its key (null for a bare
/// record) and the weenie.
template <class Sink>
void write_template_line(Sink& sink, const SourceEntry& entry, const KeyedTemplate& item) {
    sink.begin_object();
    write_entry_id_members(sink, entry);
    sink.key("key");
    if (item.key) sink.number(*item.key);
    else sink.null();
    sink.key("weenie");
    write_structured(sink, *item.weenie);
    sink.end_object();
}

/// write_template_line as a value. Never fails.
Value template_line(const SourceEntry& entry, const KeyedTemplate& item);

/// The terrain records of landblocks (is_landblock_terrain), chosen and ordered as template_entries
/// chooses and orders. Fails as template_entries.
Result<std::vector<SourceEntry>> landblock_entries(const Source& source, const std::optional<std::string>& label);

/// A landblock: its terrain record and, when it has one, its info record.
struct Landblock {
    CellLandblock terrain;
    std::optional<LandblockInfo> info;
};

/// The landblock of a terrain record that landblock_entries gives, joined with the info record of the
/// same namespace. Fails with "landblock" when either cannot be read or decoded.
EntryRecord<Landblock> read_landblock(const Source& source, const SourceEntry& terrain);

}  // namespace quorvel
