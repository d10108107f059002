// The "weenie" subcommand's arguments and handler: one object template, decoded.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct WeenieCommand {
    std::filesystem::path path;
    std::string id;
    std::optional<std::string> namespace_label;
    bool json = false;
    bool operator==(const WeenieCommand&) const = default;

    static const CommandDefinition<WeenieCommand> definition;
};

Result<> run_weenie(const WeenieCommand& command, Output& out);

}  // namespace quorvel
