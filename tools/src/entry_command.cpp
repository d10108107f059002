// The arguments and the read that export and extract share.
#include "quorvel/tools/entry_command.hpp"

#include "quorvel/tools/arguments.hpp"

namespace quorvel {

void declare_entry_command(CLI::App& sub, EntryCommandArguments& arguments) {
    add_path(sub, arguments.path);
    add_id(sub, "ID", arguments.id);
    add_namespace(sub, arguments.namespace_label);
    add_output(sub, arguments.output, "");
}

// Opens the provider from the path and the id text, then fetches the id it resolved within the
// optional namespace label.
Result<CommandEntry> read_command_entry(const EntryCommandArguments& arguments) {
    auto opened = Provider::open_for_entry(arguments.path, arguments.id);
    if (!opened) return std::unexpected(std::move(opened.error()));
    auto& [provider, id] = *opened;
    auto data = provider.get_file_in_namespace(arguments.namespace_label, id);
    if (!data) return std::unexpected(Error(data.error()));
    // The provider is moved into the result along with the id and bytes, so the caller keeps the
    // source open.
    return CommandEntry{std::move(provider), id, std::move(*data)};
}

}  // namespace quorvel
