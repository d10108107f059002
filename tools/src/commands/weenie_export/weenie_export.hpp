// The "weenie-export" subcommand's arguments and handler: every object template as JSON Lines.
#pragma once

#include "quorvel/tools/command.hpp"
#include "quorvel/tools/record_export.hpp"

namespace quorvel {

struct WeenieExportCommand : RecordExportArguments {
    static const CommandDefinition<WeenieExportCommand> definition;
};

Result<> run_weenie_export(const WeenieExportCommand& command, Output& out);

/// Writes the lines "weenie-export" writes for `entry`, adding the templates to `templates`; an entry
/// that cannot be read or decoded is handed to `lines.skip`. Fails as that does, or when writing fails.
Result<> export_weenie_entry(const Source& source, const SourceEntry& entry, RecordExport& lines, std::uint64_t& templates);

}  // namespace quorvel
