// The "landblock-export" subcommand's arguments and handler: every landblock as JSON Lines.
#pragma once

#include "quorvel/tools/command.hpp"
#include "quorvel/tools/record_export.hpp"

namespace quorvel {

struct LandblockExportCommand : RecordExportArguments {
    static const CommandDefinition<LandblockExportCommand> definition;
};

Result<> run_landblock_export(const LandblockExportCommand& command, Output& out);

}  // namespace quorvel
