// The "export" subcommand's arguments and handler: one entry's bytes to a file.
#pragma once

#include "quorvel/tools/command.hpp"
#include "quorvel/tools/entry_command.hpp"

namespace quorvel {

struct ExportCommand : EntryCommandArguments {
    static const CommandDefinition<ExportCommand> definition;
};

Result<> run_export(const ExportCommand& command, Output& out);

}  // namespace quorvel
