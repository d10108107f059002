// The "verify" subcommand's arguments and handler: every entry read and its recorded sizes checked.
#pragma once

#include <filesystem>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct VerifyCommand {
    std::filesystem::path path;
    /// Worker threads; 0 for the number of cores.
    unsigned jobs = 0;
    bool json = false;
    bool operator==(const VerifyCommand&) const = default;

    static const CommandDefinition<VerifyCommand> definition;
};

/// Prints one line per problem found and a summary; fails when there was any problem.
Result<> run_verify(const VerifyCommand& command, Output& out);

}  // namespace quorvel
