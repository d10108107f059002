// The "weenie-export" subcommand's arguments and handler: every object template as JSON Lines.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct WeenieExportCommand {
    std::filesystem::path path;
    std::optional<std::filesystem::path> output;
    std::optional<std::string> namespace_label;
    bool keep_going = false;
    bool operator==(const WeenieExportCommand&) const = default;

    static const CommandSpec<WeenieExportCommand> spec;
};

Result<> run_weenie_export(const WeenieExportCommand& command, Output& out);

}  // namespace quorvel
