// The "meta" subcommand: facts about the input file itself.
#include <variant>

#include "commands/meta/meta.hpp"
#include "quorvel/dat/input_facts.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/json_line.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

namespace {

void print_format(const DatFacts& facts, Output& out) {
    out.print("Magic:       0x{:08X}\n", facts.magic);
    out.print("Block Size:  {}\n", facts.block_size);
    out.print("Dataset:     {}\n", facts.dataset);
    out.print("Namespace:   {}\n", facts.namespace_label.value_or("<unknown retail dataset>"));
}

// The header's lines come out even when counting the index failed.
Result<> print_format(const QvaFacts& facts, Output& out) {
    out.print("Version:     {}\n", facts.version);
    out.print("Index Offs:  0x{:08X}\n", facts.index_offset);
    out.print("Meta Size:   {}\n", facts.metadata_size);
    if (facts.dictionaries)
        out.print("Dictionaries: {} ({} bytes)\n", facts.dictionaries->count, facts.dictionaries->bytes);
    if (!facts.namespaces) return std::unexpected(Error(facts.namespaces.error()));
    out.print("Namespaces:  {}\n", facts.namespaces->size());
    for (const auto& [ns, count] : *facts.namespaces) out.print("  {} -> {} entries\n", ns.as_str(), count);
    return {};
}

Result<> print_text(const InputFacts& facts, Output& out) {
    out.print("Loaded {} provider with {} files.\n", facts.kind, facts.file_count);
    out.print("--- Meta Information ---\n");
    out.print("Provider:    {}\n", facts.kind);
    out.print("File Count:  {}\n", facts.file_count);
    if (const auto* dat = std::get_if<DatFacts>(&facts.format)) {
        print_format(*dat, out);
        return {};
    }
    return print_format(std::get<QvaFacts>(facts.format), out);
}

// The whole object is made before any of it is written, so a failure leaves standard output empty.
Result<> print_json(const InputFacts& facts, Output& out) {
    auto value = to_value(facts);
    if (!value) return std::unexpected(Error(value.error()));
    return print_json_line(out, [&](JsonWriter& w) { w.value(*value); });
}

}  // namespace

Result<> run_meta(const MetaCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    const InputFacts facts = input_facts(provider->source());
    return command.json ? print_json(facts, out) : print_text(facts, out);
}

namespace {

void declare(CLI::App& sub, MetaCommand& command) {
    add_path(sub, command.path);
    add_json(sub, command.json);
}

}  // namespace

constinit const CommandDefinition<MetaCommand> MetaCommand::definition{
    "meta", "List meta info about the QVA/DAT file itself", "", declare, run_meta};

}  // namespace quorvel
