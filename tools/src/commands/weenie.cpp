// The "weenie" subcommand: one file decoded as a bare weenie record.
#include "quorvel/dat/records/weenie.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/commands/weenie.hpp"
#include "quorvel/tools/parse_id.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

// The file is opened before the id is parsed, so an unopenable file is reported even when the id
// is also bad.
Result<> run_weenie(const WeenieCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    auto id = parse_id_auto(command.id);
    if (!id) return std::unexpected(std::move(id.error()));

    // A missing or undecodable record is reported on standard output, not failed.
    auto bytes = provider->get_file_in_namespace(command.namespace_label, *id);
    // A lookup failure is carried in the same result type as a decode failure, so a single branch
    // handles both.
    auto weenie = bytes ? Weenie::unpack(*bytes) : DatResult<Weenie>(std::unexpected(std::move(bytes.error())));
    if (!weenie) {
        // Returns success, so a missing or undecodable record does not change the exit status.
        out.print("Could not decode a Weenie record from ID {:08X}.\n", *id);
        return {};
    }

    out.print("File ID:         {:08X}\n", *id);
    out.print("Weenie Class ID: {:08X}\n", weenie->class_id);
    out.print("Weenie Type:     {}\n", weenie->weenie_type);
    // The name and icon lines appear only when the record provides them.
    if (const auto name = weenie->name()) out.print("Name:            {}\n", *name);
    if (const auto icon = weenie->icon_id()) out.print("Icon ID:         {:08X}\n", *icon);
    const auto& properties = weenie->properties;
    // Only the number of properties of each kind is printed, not their values.
    out.print("Properties (Int):    {}\n", properties.ints().size());
    out.print("Properties (Float):  {}\n", properties.floats().size());
    out.print("Properties (String): {}\n", properties.strings().size());
    out.print("Properties (DID):    {}\n", properties.data_ids().size());
    return {};
}

namespace {

void declare(CLI::App& sub, WeenieCommand& command) {
    add_path(sub, command.path);
    add_id(sub, "ID", command.id);
    add_namespace(sub, command.namespace_label);
}

}  // namespace

constinit const CommandSpec<WeenieCommand> WeenieCommand::spec{
    "weenie", "Inspect a Weenie template", "", declare, run_weenie};

}  // namespace quorvel
