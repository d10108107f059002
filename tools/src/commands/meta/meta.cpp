// The "meta" subcommand: facts about the input file itself.
#include <optional>
#include <vector>

#include "commands/meta/meta.hpp"
#include "quorvel/dat/archive/qva_index_walk.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/json_line.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

namespace {

using NamespaceCounts = std::vector<std::pair<ResourceNamespace, std::uint64_t>>;

// Counted from the namespace every index record states, not from the namespace records.
Result<NamespaceCounts> count_namespaces(const Source& source) {
    // The walk's own error is wrapped into an Error so callers can pass it on.
    auto counts = count_stated_namespaces(*source.qva());
    if (!counts) return std::unexpected(Error(counts.error()));
    return std::move(*counts);
}

void print_dat_meta(const Provider& provider, const DatHeader& header, Output& out) {
    out.print("Magic:       0x{:08X}\n", header.magic);
    out.print("Block Size:  {}\n", header.block_size);
    out.print("Dataset:     {}\n", header.dataset);
    out.print("Namespace:   {}\n", provider.dat_namespace_label().value_or("<unknown retail dataset>"));
}

// The dictionary line appears only when the reader reports totals; the header lines are printed
// before the namespaces are counted, so a counting failure leaves partial text behind.
Result<> print_qva_meta(const Source& source, const QvaReader& reader, Output& out) {
    const QvaHeader& header = reader.header();
    out.print("Version:     {}\n", header.version);
    out.print("Index Offs:  0x{:08X}\n", header.index_offset);
    out.print("Meta Size:   {}\n", header.metadata_size);
    if (const auto totals = reader.dictionary_totals())
        out.print("Dictionaries: {} ({} bytes)\n", totals->count, totals->bytes);

    auto counts = count_namespaces(source);
    if (!counts) return std::unexpected(std::move(counts.error()));
    out.print("Namespaces:  {}\n", counts->size());
    for (const auto& [ns, count] : *counts) out.print("  {} -> {} entries\n", ns.as_str(), count);
    return {};
}

// Same text layout as the JSON's members, but written as it goes. A DAT source ends after its
// header, and anything else goes to the QVA branch.
Result<> print_text(const Provider& provider, Output& out) {
    out.print("Loaded {} provider with {} files.\n", provider.kind_label(), provider.file_count());
    out.print("--- Meta Information ---\n");
    out.print("Provider:    {}\n", provider.kind_label());
    out.print("File Count:  {}\n", provider.file_count());
    const Source& source = provider.source();
    if (const auto* database = source.dat()) {
        print_dat_meta(provider, database->header(), out);
        return {};
    }
    return print_qva_meta(source, *source.qva(), out);
}

// Unlike the text form, a missing namespace label becomes JSON null rather than a placeholder
// string.
void write_dat_members(JsonWriter& w, const Provider& provider, const DatHeader& header) {
    w.key("magic");
    w.number(header.magic);
    w.key("blockSize");
    w.number(header.block_size);
    w.key("dataset");
    w.number(header.dataset);
    w.key("namespace");
    if (const auto label = provider.dat_namespace_label()) w.text(*label);
    else w.null();
}

// The "dictionaries" object is left out entirely when the reader has no totals; "namespaces" keeps
// the order count_namespaces returned, one object per namespace.
void write_qva_members(JsonWriter& w, const QvaReader& reader, const NamespaceCounts& counts) {
    const QvaHeader& header = reader.header();
    w.key("version");
    w.number(header.version);
    w.key("indexOffset");
    w.number(header.index_offset);
    w.key("metadataSize");
    w.number(header.metadata_size);
    if (const auto totals = reader.dictionary_totals()) {
        w.key("dictionaries");
        w.begin_object();
        w.key("count");
        w.number(totals->count);
        w.key("bytes");
        w.number(totals->bytes);
        w.end_object();
    }
    w.key("namespaces");
    w.begin_array();
    for (const auto& [ns, count] : counts) {
        w.begin_object();
        w.key("namespace");
        w.text(ns.as_str());
        w.key("entryCount");
        w.number(count);
        w.end_object();
    }
    w.end_array();
}

}  // namespace

// The whole object is made before any of it is written, so a failure leaves standard output empty.
Result<> print_meta_json(const Provider& provider, Output& out) {
    const Source& source = provider.source();
    // This stays empty for a DAT source; it is dereferenced only in the QVA branch below, where it
    // was filled.
    std::optional<NamespaceCounts> counts;
    if (source.qva()) {
        auto counted = count_namespaces(source);
        if (!counted) return std::unexpected(std::move(counted.error()));
        counts = std::move(*counted);
    }

    // The writer's own failure is returned as the command's result.
    return print_json_line(out, [&](JsonWriter& w) {
        w.begin_object();
        w.key("kind");
        w.text(provider.kind_label());
        w.key("fileCount");
        w.number(provider.file_count());
        if (const auto* database = source.dat()) write_dat_members(w, provider, database->header());
        else write_qva_members(w, *source.qva(), *counts);
        w.end_object();
    });
}

// The input is opened once, and --json only chooses between the two printers.
Result<> run_meta(const MetaCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    return command.json ? print_meta_json(*provider, out) : print_text(*provider, out);
}

namespace {

// Binds the input path and the --json flag of the "meta" subcommand to the command's fields.
void declare(CLI::App& sub, MetaCommand& command) {
    add_path(sub, command.path);
    add_json(sub, command.json);
}

}  // namespace

// The command's name, its help text, an empty third field, the argument declarer and the handler,
// in that order.
constinit const CommandDefinition<MetaCommand> MetaCommand::definition{
    "meta", "List meta info about the QVA/DAT file itself", "", declare, run_meta};

}  // namespace quorvel
