// The "weenie-find" subcommand's arguments and handler: an object template found by its class id.
#pragma once

#include <filesystem>
#include <string>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct WeenieFindCommand {
    std::filesystem::path path;
    std::string wcid;
    bool json = false;
    bool operator==(const WeenieFindCommand&) const = default;

    static const CommandDefinition<WeenieFindCommand> definition;
};

Result<> run_weenie_find(const WeenieFindCommand& command, Output& out);

}  // namespace quorvel
