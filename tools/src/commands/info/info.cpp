// The "info" subcommand: the index data of one entry.
#include "commands/info/info.hpp"
#include "quorvel/dat/file_type.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/entry_json.hpp"
#include "quorvel/tools/json_line.hpp"
#include "quorvel/tools/provider.hpp"
#include "quorvel/tools/type_label.hpp"

namespace quorvel {

namespace {

// The generic type code is cast back to DatFileType for its label. DAT flags are shown as eight
// hex digits, where archive flags use two.
void print_dat_info(const SourceEntry& entry, Output& out) {
    out.print("File ID: {:08X}\n", entry.id);
    out.print("Type:    {}\n", label(static_cast<DatFileType>(entry.type)));
    out.print("Size:    {}\n", entry.size);
    out.print("Offset:  {:08X}\n", entry.offset);
    out.print("Flags:   {:08X}\n", entry.flags);
}

// Reached only when the entry has a namespace, which the first line dereferences. "Pruned" is the
// flag_pruned bit of the flags, while "compressed" comes from its own field.
void print_qva_info(const SourceEntry& entry, Output& out) {
    out.print("Namespace: {}\n", entry.namespace_->as_str());
    out.print("File ID:   {:08X}\n", entry.id);
    out.print("Type:      {}\n", format_type_label(entry.type));
    out.print("Size:      {}\n", entry.size);
    out.print("Offset:    {:08X}\n", entry.offset);
    out.print("Flags:     {:02X}\n", entry.flags);
    out.print("Pruned:    {}\n", (entry.flags & QvaEntry::flag_pruned) != 0);
    out.print("Compressed:{}\n", entry.compressed);
}

}  // namespace

// The entry's object, or null for a DAT id that is not there (which text reports as a message).
Result<> print_info_json(const SourceEntry* entry, Output& out) {
    // The whole value goes out as one JSON line built by the callback.
    return print_json_line(out, [&](JsonWriter& w) {
        if (entry == nullptr) {
            // A missing entry becomes the JSON literal null, so a missing DAT id is still a
            // successful, one-line answer.
            w.null();
        } else {
            w.begin_object();
            // The shared entry members come first. "pruned" is added only for archive entries,
            // recognised by their namespace.
            write_entry_members(w, *entry);
            if (entry->namespace_) {
                w.key("pruned");
                w.boolean((entry->flags & QvaEntry::flag_pruned) != 0);
            }
            w.end_object();
        }
    });
}

// Opening the source and parsing the id happen together; the result carries both the provider and
// the numeric id.
Result<> run_info(const InfoCommand& command, Output& out) {
    auto opened = Provider::open_for_entry(command.path, command.id);
    if (!opened) return std::unexpected(std::move(opened.error()));
    const auto& [provider, id] = *opened;

    const Source& source = provider.source();
    // The namespace label only matters to an archive source.
    auto entry = source.find(command.namespace_label, id);
    // A missing DAT id is reported, not failed; a DAT lookup fails in no other way.
    if (!entry && source.kind() == SourceKind::Qva) return std::unexpected(Error(entry.error()));
    // JSON receives a null pointer for a missing entry, which prints null instead of the text
    // message.
    if (command.json) return print_info_json(entry ? &*entry : nullptr, out);
    // In text mode the namespace picks the layout: archive entries print namespace, pruned and
    // compressed lines, while DAT entries do not.
    if (!entry) out.print("File ID {:08X} not found.\n", id);
    else if (entry->namespace_) print_qva_info(*entry, out);
    else print_dat_info(*entry, out);
    return {};
}

namespace {

// Same options as the other entry commands, plus --json.
void declare(CLI::App& sub, InfoCommand& command) {
    add_path(sub, command.path);
    add_id(sub, "ID", command.id);
    add_namespace(sub, command.namespace_label);
    add_json(sub, command.json);
}

}  // namespace

// Registers "info" with an empty footer, its declare function and run_info.
constinit const CommandDefinition<InfoCommand> InfoCommand::definition{
    "info", "Get info about a specific file ID", "", declare, run_info};

}  // namespace quorvel
