// What the commands that write one entry to a file (export, extract) share: their arguments and
// the entry's bytes read from the input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/tools/error.hpp"
#include "quorvel/tools/provider.hpp"

namespace CLI {
class App;
}

namespace quorvel {

struct EntryCommandArguments {
    std::filesystem::path path;
    std::string id;
    std::optional<std::string> namespace_label;
    std::optional<std::filesystem::path> output;
    bool operator==(const EntryCommandArguments&) const = default;
};

/// Declares PATH, ID, --namespace and -o.
void declare_entry_command(CLI::App& sub, EntryCommandArguments& arguments);

/// The opened input, the parsed id and the entry's complete bytes.
struct CommandEntry {
    Provider provider;
    std::uint32_t id;
    std::vector<std::uint8_t> data;
};

/// Opens the input and reads the entry. Fails when either fails or the id does not parse.
Result<CommandEntry> read_command_entry(const EntryCommandArguments& arguments);

}  // namespace quorvel
