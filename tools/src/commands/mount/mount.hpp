// The "mount" subcommand's arguments and handler: an input shown as a read-only folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quorvel/tools/command.hpp"

namespace quorvel {

struct MountCommand {
    std::filesystem::path path;
    std::filesystem::path mountpoint;
    std::optional<std::string> namespace_label;
    /// Textures holding a JPEG stream as .jpg, sounds as .wav.
    bool convert = false;
    /// Stay attached until unmounted or interrupted.
    bool foreground = false;
    bool operator==(const MountCommand&) const = default;

    static const CommandDefinition<MountCommand> definition;
};

/// Mounts the input at the mount point as a read-only folder holding the files unpack would write.
/// Without `foreground` it returns once the folder can be used and a background process serves it;
/// with it, it serves until the folder is unmounted or SIGINT or SIGTERM arrives, then unmounts.
/// Fails, with nothing mounted, when the input cannot be opened or its entries walked, the mount
/// point is not an empty folder, or FUSE is unavailable or refuses the mount.
Result<> run_mount(const MountCommand& command, Output& out);

}  // namespace quorvel
