// The "unpack" subcommand's arguments and handler: every entry to a directory of [ID].[TYPE] files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct UnpackCommand {
    std::filesystem::path path;
    std::filesystem::path outdir;
    std::optional<std::string> namespace_label;
    bool force = false;
    bool operator==(const UnpackCommand&) const = default;

    static const CommandSpec<UnpackCommand> spec;
};

/// Writes every entry of one dataset as an [ID].[TYPE] file into the output directory. Fails
/// before writing anything when a target file exists and `force` is not set.
Result<> run_unpack(const UnpackCommand& command, Output& out);

}  // namespace quorvel
