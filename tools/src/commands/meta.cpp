// The "meta" subcommand: facts about the input file itself.
#include <map>

#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/commands/meta.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

namespace {

void print_dat_meta(const Provider& provider, const DatHeader& header, Output& out) {
    out.print("Magic:       0x{:08X}\n", header.magic);
    out.print("Block Size:  {}\n", header.block_size);
    out.print("Dataset:     {}\n", header.dataset);
    out.print("Namespace:   {}\n", provider.dat_namespace_label().value_or("<unknown retail dataset>"));
}

Result<> print_qva_meta(const Source& source, const QvaReader& reader, Output& out) {
    const QvaHeader& header = reader.header();
    out.print("Version:     {}\n", header.version);
    out.print("Index Offs:  0x{:08X}\n", header.index_offset);
    out.print("Meta Size:   {}\n", header.metadata_size);
    if (header.version == QvaHeader::dictionary_version) {
        std::uint64_t bytes = 0;
        for (const auto& dictionary : reader.dictionaries()) bytes += dictionary.size;
        out.print("Dictionaries: {} ({} bytes)\n", reader.dictionaries().size(), bytes);
    }

    // Counted from the namespace every index record states, not from the namespace records.
    std::map<std::string, std::uint64_t, std::less<>> counts;
    auto walked = source.for_each_entry([&](const SourceEntry& entry) -> DatResult<void> {
        const std::string_view label = entry.namespace_->as_str();
        auto it = counts.find(label);
        if (it == counts.end()) it = counts.emplace(std::string(label), 0).first;
        ++it->second;
        return {};
    });
    if (!walked) return std::unexpected(Error(walked.error()));

    out.print("Namespaces:  {}\n", counts.size());
    for (const auto& [label, count] : counts) out.print("  {} -> {} entries\n", label, count);
    return {};
}

}  // namespace

Result<> run_meta(const MetaCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));

    out.print("Loaded {} provider with {} files.\n", provider->kind_label(), provider->file_count());
    out.print("--- Meta Information ---\n");
    out.print("Provider:    {}\n", provider->kind_label());
    out.print("File Count:  {}\n", provider->file_count());
    const Source& source = provider->source();
    if (const auto* database = source.dat()) {
        print_dat_meta(*provider, database->header(), out);
        return {};
    }
    return print_qva_meta(source, *source.qva(), out);
}

namespace {

void declare(CLI::App& sub, MetaCommand& command) {
    add_path(sub, command.path);
}

}  // namespace

constinit const CommandSpec<MetaCommand> MetaCommand::spec{
    "meta", "List meta info about the QVA/DAT file itself", "", declare, run_meta};

}  // namespace quorvel
