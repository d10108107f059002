// The "meta" subcommand's arguments and handler: the header data of a DAT file or QVA archive.
#pragma once

#include <filesystem>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct MetaCommand {
    std::filesystem::path path;
    bool json = false;
    bool operator==(const MetaCommand&) const = default;

    static const CommandDefinition<MetaCommand> definition;
};

Result<> run_meta(const MetaCommand& command, Output& out);

class Provider;
/// Prints what "meta --json" prints for the opened input. Fails when an archive's index cannot be read.
Result<> print_meta_json(const Provider& provider, Output& out);

}  // namespace quorvel
