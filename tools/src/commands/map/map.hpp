// The "map" subcommand's arguments and handler: the terrain of the landblocks drawn as a PNG image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <string_view>

#include "commands/map/height_field.hpp"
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

/// "X0,Y0,X1,Y1" as --region takes it: each typed like an id, from 0 to 255, the first corner south-west
/// of the second. Fails with "Invalid region ...".
Result<MapRegion> parse_map_region(std::string_view text);

class Provider;
/// The PNG bytes "map -o -" writes for the opened input, with the region, scale, style and namespace
/// of `command` (its output, --keep-going and --json play no part). Fails as the command does.
Result<std::string> map_png(const Provider& provider, const MapCommand& command);

}  // namespace quorvel
