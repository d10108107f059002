// The list of subcommands: it orders the help, declares the command line and dispatches.
#pragma once

#include <variant>

#include "commands/completion/completion.hpp"
#include "commands/diff/diff.hpp"
#include "commands/export/export.hpp"
#include "commands/extract/extract.hpp"
#include "commands/info/info.hpp"
#include "commands/landblock/landblock.hpp"
#include "commands/landblock_export/landblock_export.hpp"
#include "commands/list/list.hpp"
#include "commands/map/map.hpp"
#include "commands/meta/meta.hpp"
#include "commands/mount/mount.hpp"
#include "commands/qva_pack/qva_pack.hpp"
#include "commands/serve/serve.hpp"
#include "commands/spell_export/spell_export.hpp"
#include "commands/unpack/unpack.hpp"
#include "commands/verify/verify.hpp"
#include "commands/weenie/weenie.hpp"
#include "commands/weenie_export/weenie_export.hpp"
#include "commands/weenie_find/weenie_find.hpp"

namespace quorvel {

/// One alternative per subcommand, in help order; each names its `CommandDefinition` as `definition`.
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
                              MountCommand,
                              VerifyCommand,
                              MapCommand,
                              WeenieExportCommand,
                              LandblockExportCommand,
                              DiffCommand,
                              ServeCommand,
                              CompletionCommand>;

/// Runs the handler of the parsed subcommand.
Result<> dispatch(const Commands& command, Output& out);

}  // namespace quorvel
