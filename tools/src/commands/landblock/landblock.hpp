// The "landblock" subcommand's arguments and handler: a landblock's terrain, objects and buildings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct LandblockCommand {
    std::filesystem::path path;
    std::string id;
    std::optional<std::string> namespace_label;
    bool json = false;
    bool operator==(const LandblockCommand&) const = default;

    static const CommandDefinition<LandblockCommand> definition;
};

Result<> run_landblock(const LandblockCommand& command, Output& out);

}  // namespace quorvel
