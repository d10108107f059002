// The "map" subcommand's arguments and handler: the terrain of the landblocks drawn as a PNG image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct MapCommand {
    std::filesystem::path path;
    std::optional<std::filesystem::path> output;
    std::optional<std::string> namespace_label;
    std::optional<std::string> region;
    std::uint32_t scale = 1;
    bool gray16 = false;
    bool keep_going = false;
    bool json = false;
    bool operator==(const MapCommand&) const = default;

    static const CommandDefinition<MapCommand> definition;
};

Result<> run_map(const MapCommand& command, Output& out);

}  // namespace quorvel
