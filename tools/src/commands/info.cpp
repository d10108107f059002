// The "info" subcommand: the index data of one entry.
#include "quorvel/dat/file_type.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/commands/info.hpp"
#include "quorvel/tools/parse_id.hpp"
#include "quorvel/tools/provider.hpp"
#include "quorvel/tools/type_label.hpp"

namespace quorvel {

namespace {

// Looks the id up in the database's entry map. A miss prints a message and returns normally, so
// the caller never sees it as a failure.
void print_dat_info(const DatDatabase& database, std::uint32_t id, Output& out) {
    const auto found = database.entries().find(id);
    if (found == database.entries().end()) {
        // A missing DAT id is reported, not failed.
        out.print("File ID {:08X} not found.\n", id);
        return;
    }
    const auto& entry = found->second;
    out.print("File ID: {:08X}\n", entry.id);
    // The entry's type is resolved against the DAT kind taken from the header, so the same stored
    // entry can get a different label in a different kind of DAT.
    out.print("Type:    {}\n", label(entry.file_type_in_dat(dat_kind(database.header()))));
    out.print("Size:    {}\n", entry.size);
    out.print("Offset:  {:08X}\n", entry.offset);
    out.print("Flags:   {:08X}\n", entry.bit_flags);
}

// The provider lookup has two levels. The outer result carries a lookup error. The inner value
// should hold the entry, and an empty one is turned into an error rather than printed.
Result<> print_qva_info(const Provider& provider, const InfoCommand& command, std::uint32_t id, Output& out) {
    auto found = provider.get_qva_entry(command.namespace_label, id);
    if (!found) return std::unexpected(Error(found.error()));
    if (!*found) return std::unexpected(Error("QVA provider should return an entry or an error"));
    const QvaEntry& entry = **found;
    // The namespace id is decoded before anything is printed, so a bad namespace fails with no
    // partial output.
    auto ns = entry.namespace_id();
    if (!ns) return std::unexpected(Error(ns.error()));
    out.print("Namespace: {}\n", ns->as_str());
    out.print("File ID:   {:08X}\n", entry.file_id);
    out.print("Type:      {}\n", format_type_label(entry.type_id));
    out.print("Size:      {}\n", entry.size);
    out.print("Offset:    {:08X}\n", entry.offset);
    // Archive flags are printed as two hex digits. The pruned and compressed lines below are
    // derived from the entry, not read from separate columns.
    out.print("Flags:     {:02X}\n", entry.flags);
    out.print("Pruned:    {}\n", entry.pruned());
    out.print("Compressed:{}\n", entry.compressed());
    return {};
}

}  // namespace

// The path is opened before the id is parsed, so a bad path is reported ahead of a bad id.
Result<> run_info(const InfoCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    auto id = parse_id_auto(command.id);
    if (!id) return std::unexpected(std::move(id.error()));
    // A non-null dat() marks a DAT source. Any other source takes the archive route, where the
    // namespace label is used.
    if (const auto* database = provider->dat()) {
        // Once the id has parsed, the DAT route cannot fail.
        print_dat_info(*database, *id, out);
        return {};
    }
    return print_qva_info(*provider, command, *id, out);
}

namespace {

// Binds the path, the ID argument and the optional namespace directly to the command's fields.
void declare(CLI::App& sub, InfoCommand& command) {
    add_path(sub, command.path);
    add_id(sub, "ID", command.id);
    add_namespace(sub, command.namespace_label);
}

}  // namespace

// Ties the subcommand name, help text, empty footer, declare and handler together.
constinit const CommandSpec<InfoCommand> InfoCommand::spec{
    "info", "Get info about a specific file ID", "", declare, run_info};

}  // namespace quorvel
