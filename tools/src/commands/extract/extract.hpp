// The "extract" subcommand's arguments and handler: one entry to a file in its native format.
#pragma once

#include "quorvel/tools/command.hpp"
#include "quorvel/tools/entry_command.hpp"

namespace quorvel {

struct ExtractCommand : EntryCommandArguments {
    static const CommandDefinition<ExtractCommand> definition;
};

Result<> run_extract(const ExtractCommand& command, Output& out);

}  // namespace quorvel
