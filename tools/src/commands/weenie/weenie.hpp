// The "weenie" subcommand's arguments and handler: one object template, decoded.
#pragma once

#include <cstdint>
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

struct Weenie;
/// Prints what "weenie --json" prints for the template `weenie` read from entry `id`. Fails only on
/// text that is not UTF-8.
Result<> print_weenie_json(std::uint32_t id, const Weenie& weenie, Output& out);

}  // namespace quorvel
