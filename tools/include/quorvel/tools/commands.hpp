// The list of subcommands: it orders the help, declares the command line and dispatches.
#pragma once

#include <variant>

#include "quorvel/tools/commands/completion.hpp"
#include "quorvel/tools/commands/diff.hpp"
#include "quorvel/tools/commands/export.hpp"
#include "quorvel/tools/commands/extract.hpp"
#include "quorvel/tools/commands/info.hpp"
#include "quorvel/tools/commands/landblock.hpp"
#include "quorvel/tools/commands/landblock_export.hpp"
#include "quorvel/tools/commands/list.hpp"
#include "quorvel/tools/commands/map.hpp"
#include "quorvel/tools/commands/meta.hpp"
#include "quorvel/tools/commands/qva_pack.hpp"
#include "quorvel/tools/commands/spell_export.hpp"
#include "quorvel/tools/commands/unpack.hpp"
#include "quorvel/tools/commands/verify.hpp"
#include "quorvel/tools/commands/weenie.hpp"
#include "quorvel/tools/commands/weenie_export.hpp"
#include "quorvel/tools/commands/weenie_find.hpp"

namespace quorvel {

/// One alternative per subcommand, in help order; each names its `CommandSpec` as `spec`.
using Commands = std::variant<MetaCommand,
                              ListCommand,
                              InfoCommand,
                              ExportCommand,
                              SpellExportCommand,
                              ExtractCommand,
                              WeenieCommand,
                              WeenieFindCommand,
                              LandblockCommand,
                              QvaPackCommand,
                              UnpackCommand,
                              VerifyCommand,
                              MapCommand,
                              WeenieExportCommand,
                              LandblockExportCommand,
                              DiffCommand,
                              CompletionCommand>;

/// Runs the handler of the parsed subcommand.
Result<> dispatch(const Commands& command, Output& out);

}  // namespace quorvel
