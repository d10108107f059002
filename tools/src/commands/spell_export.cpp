// The "spell-export" subcommand: the spell table as a JSON document.
#include "quorvel/dat/records/spell_table.hpp"
#include "quorvel/tools/commands.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

// Opens the input, fetches the spell table's file from the chosen namespace, unpacks it and
// exports it. Each step returns its failure at once, so the export runs only on a table that
// unpacked.
Result<> run_spell_export(const SpellExportCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    auto bytes = provider->get_file_in_namespace(command.namespace_label, SpellTable::file_id);
    // The lookup's error is wrapped in this tool's Error type, and so is the unpack error below.
    if (!bytes) return std::unexpected(Error(bytes.error()));
    auto table = SpellTable::unpack(*bytes);
    if (!table) return std::unexpected(Error(table.error()));
    return write_spell_export(export_spell_table(*table, command.request), command.output, out);
}

}  // namespace quorvel
