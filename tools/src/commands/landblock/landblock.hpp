// The "landblock" subcommand's arguments and handler: a landblock's terrain, objects and buildings.
#pragma once

#include <cstdint>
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

class Provider;
/// Prints what "landblock --json" prints for the landblock whose terrain record is `terrain_id`, looked
/// up under `label`. Fails when the terrain record is missing or either record cannot be decoded.
Result<> print_landblock_json(const Provider& provider, const std::optional<std::string>& label,
                              std::uint32_t terrain_id, Output& out);

}  // namespace quorvel
