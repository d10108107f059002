// The "meta" subcommand: facts about the input file itself.
#include "quorvel/dat/archive/qva_index_walk.hpp"
#include "quorvel/tools/commands.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

namespace {

// The magic is printed as eight upper-case hex digits, and a provider that gives no namespace
// label is shown with the "<unknown retail dataset>" placeholder instead.
void print_dat_meta(const Provider& provider, const DatHeader& header, Output& out) {
    out.print("Magic:       0x{:08X}\n", header.magic);
    out.print("Block Size:  {}\n", header.block_size);
    out.print("Dataset:     {}\n", header.dataset);
    out.print("Namespace:   {}\n", provider.dat_namespace_label().value_or("<unknown retail dataset>"));
}

Result<> print_qva_meta(const Source& source, const QvaHeader& header, Output& out) {
    out.print("Version:     {}\n", header.version);
    out.print("Index Offs:  0x{:08X}\n", header.index_offset);
    out.print("Meta Size:   {}\n", header.metadata_size);

    // Counted from the namespace every index record states, not from the namespace records.
    auto counts = count_stated_namespaces(*source.qva());
    if (!counts) return std::unexpected(Error(counts.error()));

    out.print("Namespaces:  {}\n", counts->size());
    for (const auto& [ns, count] : *counts) out.print("  {} -> {} entries\n", ns.as_str(), count);
    return {};
}

}  // namespace

// The provider kind and file count are printed twice, once in the "Loaded" line and again under
// the heading; any source without a DAT reader is then read as a QVA archive.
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
    return print_qva_meta(source, source.qva()->header(), out);
}

}  // namespace quorvel
