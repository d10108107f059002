// The "weenie-export" subcommand's arguments and handler: every object template as JSON Lines.
#pragma once

#include "quorvel/tools/command.hpp"
#include "quorvel/tools/record_export.hpp"

namespace quorvel {

struct WeenieExportCommand : RecordExportArguments {
    static const CommandDefinition<WeenieExportCommand> definition;
};

Result<> run_weenie_export(const WeenieExportCommand& command, Output& out);

}  // namespace quorvel
