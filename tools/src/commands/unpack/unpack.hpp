// The "unpack" subcommand's arguments and handler: entries to a directory of [ID].[TYPE] files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "commands/unpack/entry_selection.hpp"
#include "quorvel/tools/command.hpp"

namespace quorvel {

struct UnpackCommand {
    std::filesystem::path path;
    std::filesystem::path outdir;
    std::optional<std::string> namespace_label;
    bool force = false;
    EntrySelection selection{};
    /// Textures holding a JPEG stream to .jpg, sounds to .wav.
    bool convert = false;
    /// An entry that fails is reported and skipped instead of ending the command.
    bool keep_going = false;
    /// Worker threads; 0 for the number of cores.
    unsigned jobs = 0;
    bool json = false;
    bool operator==(const UnpackCommand&) const = default;

    static const CommandDefinition<UnpackCommand> definition;
};

/// Writes the selected entries of one dataset as files into the output directory. Fails before
/// writing anything when a file the selection may write exists and `force` is not set; fails at the
/// first entry that cannot be read, converted or written, or, with `keep_going`, after writing every
/// other entry when any could not be read or converted.
Result<> run_unpack(const UnpackCommand& command, Output& out);

}  // namespace quorvel
