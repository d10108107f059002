// The "list" subcommand's arguments and handler: one line per entry, as text or JSON Lines.
#pragma once

#include <filesystem>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct ListCommand {
    std::filesystem::path path;
    bool json = false;
    bool operator==(const ListCommand&) const = default;

    static const CommandDefinition<ListCommand> definition;
};

Result<> run_list(const ListCommand& command, Output& out);

}  // namespace quorvel
