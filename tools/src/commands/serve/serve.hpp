// The "serve" subcommand's arguments and handler: the inputs browsed in a web page, read-only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct ServeCommand {
    std::vector<std::filesystem::path> paths;
    std::string host = "127.0.0.1";
    unsigned port = 8080;
    bool open = false;
    bool operator==(const ServeCommand&) const = default;

    static const CommandDefinition<ServeCommand> definition;
};

/// Hands the command to the server program beside this one, which replaces this process; returns only
/// when that cannot be done, with the reason.
Result<> run_serve(const ServeCommand& command, Output& out);

/// The arguments that give the server program `command` again, after the program name.
std::vector<std::string> serve_arguments(const ServeCommand& command);

}  // namespace quorvel
