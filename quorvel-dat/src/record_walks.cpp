// The walks over templates and landblocks: the entries of each namespace in turn, each decoded alone.
#include "quorvel/dat/record_walks.hpp"

#include <fmt/format.h>

#include "quorvel/dat/landblock_entries.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "records/value_builder.hpp"

namespace quorvel {

// An explicit label, or any non-QVA input, gives one namespace from whole_input_namespace, which
// may be nullopt and then stands for the whole input. An unlabelled archive gives one namespace
// per span, in span order.
Result<std::vector<std::optional<ResourceNamespace>>> walk_namespaces(const Source& source,
                                                                      const std::optional<std::string>& label) {
    const auto* reader = source.qva();
    if (label || !reader) {
        auto ns = whole_input_namespace(source, label);
        if (!ns) return std::unexpected(std::move(ns.error()));
        return std::vector{*ns};
    }
    std::vector<std::optional<ResourceNamespace>> all;
    for (const auto& span : reader->spans()) all.emplace_back(span.namespace_);
    return all;
}

namespace {

// Walks each namespace in turn and keeps the entries the predicate accepts, in walk order across
// all the namespaces. The first walk error abandons everything collected so far.
Result<std::vector<SourceEntry>> select_entries(const Source& source, const std::optional<std::string>& label,
                                                bool (*keep)(const SourceEntry&)) {
    auto namespaces = walk_namespaces(source, label);
    if (!namespaces) return std::unexpected(std::move(namespaces.error()));
    std::vector<SourceEntry> selected;
    for (const auto& ns : *namespaces) {
        auto walked = source.for_each_entry(
            [&](const SourceEntry& entry) -> DatResult<void> {
                if (keep(entry)) selected.push_back(entry);
                return {};
            },
            {.namespace_ = ns});
        if (!walked) return std::unexpected(Error(walked.error()));
    }
    return selected;
}

}  // namespace

// A lookup failure is passed on. A label that resolves to a namespace the archive does not hold is
// reported with the label quoted. Without a label, whatever the lookup gives is returned
// unchecked.
Result<std::optional<ResourceNamespace>> whole_input_namespace(const Source& source,
                                                               const std::optional<std::string>& label) {
    auto ns = source.lookup_namespace(label);
    if (!ns) return std::unexpected(Error(ns.error()));
    if (label && *ns && !source.holds_namespace(**ns))
        return std::unexpected(Error(fmt::format("Namespace {} not found in the archive", quote_text(*label))));
    return *ns;
}

// Consumes the failure and puts "Failed to decode <what> <entry>" in front, so it becomes the
// outermost message.
Error RecordFailure::stop() && {
    return std::move(error).context(fmt::format("Failed to decode {} {}", what, entry_label(entry)));
}

Result<std::vector<SourceEntry>> template_entries(const Source& source, const std::optional<std::string>& label) {
    return select_entries(source, label, is_template_entry);
}

// Failures come back as RecordFailure rather than Error, leaving the caller to decide whether to
// stop. what tells a failed read ("entry") from a failed decode.
EntryRecord<EntryTemplates> read_templates(const Source& source, const SourceEntry& entry) {
    auto bytes = source.read(entry);
    if (!bytes) return std::unexpected(RecordFailure{entry, "entry", Error(bytes.error())});
    auto decoded = decode_templates(*bytes);
    if (!decoded) return std::unexpected(RecordFailure{entry, "weenie table or record", Error(decoded.error())});
    return std::move(*decoded);
}

// A lone Weenie gives one item with no key, and a table gives its items sorted by key. The items
// point into templates, which must therefore outlive the result.
std::vector<KeyedTemplate> templates_by_key(const EntryTemplates& templates) {
    if (const auto* weenie = std::get_if<Weenie>(&templates)) return {{std::nullopt, weenie}};
    std::vector<KeyedTemplate> keyed;
    for (const auto* item : structured::sorted_by_key(std::get<WeenieTable>(templates).weenies))
        keyed.push_back({item->first, &item->second});
    return keyed;
}

Value template_line(const SourceEntry& entry, const KeyedTemplate& item) {
    ValueBuilder builder;
    write_template_line(builder, entry, item);
    return builder.take();
}

Result<std::vector<SourceEntry>> landblock_entries(const Source& source, const std::optional<std::string>& label) {
    return select_entries(source, label, is_landblock_terrain);
}

// Reads the terrain, decodes it and then fetches the info record, with each failure labelled
// "landblock". A missing info record is not a failure; it leaves the info empty.
EntryRecord<Landblock> read_landblock(const Source& source, const SourceEntry& terrain) {
    const auto failure = [&](Error error) { return std::unexpected(RecordFailure{terrain, "landblock", std::move(error)}); };
    auto bytes = source.read(terrain);
    if (!bytes) return failure(Error(bytes.error()));
    auto cell = CellLandblock::unpack(*bytes);
    if (!cell) return failure(Error(cell.error()));
    auto info = read_landblock_info(source, terrain);
    if (!info) return failure(std::move(info.error()));
    return Landblock{std::move(*cell), std::move(*info)};
}

}  // namespace quorvel
