// The "info" subcommand's arguments and handler: the index data of one entry.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct InfoCommand {
    std::filesystem::path path;
    std::string id;
    std::optional<std::string> namespace_label;
    bool json = false;
    bool operator==(const InfoCommand&) const = default;

    static const CommandDefinition<InfoCommand> definition;
};

Result<> run_info(const InfoCommand& command, Output& out);

struct SourceEntry;
/// Prints what "info --json" prints for `entry`, or null for none. Fails only on text that is not UTF-8.
Result<> print_info_json(const SourceEntry* entry, Output& out);

}  // namespace quorvel
