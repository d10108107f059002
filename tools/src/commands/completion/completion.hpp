// The "completion" subcommand's arguments and handler: the completion script of a shell.
#pragma once

#include <string>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct CompletionCommand {
    std::string shell;
    bool operator==(const CompletionCommand&) const = default;

    static const CommandDefinition<CompletionCommand> definition;
};

Result<> run_completion(const CompletionCommand& command, Output& out);

}  // namespace quorvel
