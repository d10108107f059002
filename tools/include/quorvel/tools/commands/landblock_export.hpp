// The "landblock-export" subcommand's arguments and handler: every landblock as JSON Lines.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct LandblockExportCommand {
    std::filesystem::path path;
    std::optional<std::filesystem::path> output;
    std::optional<std::string> namespace_label;
    bool keep_going = false;
    bool operator==(const LandblockExportCommand&) const = default;

    static const CommandSpec<LandblockExportCommand> spec;
};

Result<> run_landblock_export(const LandblockExportCommand& command, Output& out);

}  // namespace quorvel
