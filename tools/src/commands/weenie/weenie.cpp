// The "weenie" subcommand: one file decoded as a bare weenie record.
#include <fmt/format.h>

#include "commands/weenie/weenie.hpp"
#include "quorvel/dat/records/structured.hpp"
#include "quorvel/dat/records/weenie.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/json_line.hpp"
#include "quorvel/tools/json_writer.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

// Writes one JSON line holding the id as a number and as hex text, followed by the whole decoded
// record under "weenie".
Result<> print_weenie_json(std::uint32_t id, const Weenie& weenie, Output& out) {
    return print_json_line(out, [&](JsonWriter& w) {
        w.begin_object();
        w.key("id");
        w.number(id);
        w.key("hex");
        w.text(hex_id(id));
        w.key("weenie");
        write_structured(w, weenie);
        w.end_object();
    });
}

Result<> run_weenie(const WeenieCommand& command, Output& out) {
    // The path and id are resolved together, giving the opened provider and the parsed numeric id.
    auto opened = Provider::open_for_entry(command.path, command.id);
    if (!opened) return std::unexpected(std::move(opened.error()));
    const auto& [provider, id] = *opened;

    // A missing or undecodable record is reported on standard output, not failed; as JSON it is an
    // error, so that standard output holds nothing but the object.
    auto bytes = provider.get_file_in_namespace(command.namespace_label, id);
    auto weenie = bytes ? Weenie::unpack(*bytes) : DatResult<Weenie>(std::unexpected(std::move(bytes.error())));
    // In JSON mode the failure becomes an error that carries the decode error with the id as
    // context, instead of a line of text.
    if (!weenie && command.json)
        return std::unexpected(Error(weenie.error()).context(fmt::format("Could not decode a Weenie record from ID {:08X}", id)));
    if (!weenie) {
        out.print("Could not decode a Weenie record from ID {:08X}.\n", id);
        return {};
    }

    // JSON output returns before any of the text lines, so the two formats never mix.
    if (command.json) return print_weenie_json(id, *weenie, out);
    out.print("File ID:         {:08X}\n", id);
    out.print("Weenie Class ID: {:08X}\n", weenie->class_id);
    out.print("Weenie Type:     {}\n", weenie->weenie_type);
    // The name and icon lines are left out when the record lacks them.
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
    // Unlike the text form, the JSON form turns a missing or undecodable record into a failure.
    add_json(sub, command.json);
}

}  // namespace

constinit const CommandDefinition<WeenieCommand> WeenieCommand::definition{
    "weenie", "Inspect a Weenie template", "", declare, run_weenie};

}  // namespace quorvel
