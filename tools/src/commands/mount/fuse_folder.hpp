// Serving a mount tree through FUSE: the file system's operations and the session that runs them.
#pragma once

#include <filesystem>

#include <sys/stat.h>

#include "commands/mount/mount_tree.hpp"
#include "quorvel/dat/source.hpp"
#include "quorvel/tools/error.hpp"

namespace quorvel {

/// How the folder is served.
struct FolderOptions {
    /// The owner and times every node shows: those of `input`, with the owner the mounting user.
    struct stat input {};
    /// Stay attached, and name damaged entries on standard error as they are read.
    bool foreground = false;
};

/// Mounts `tree` read-only at `mountpoint` (an absolute path to an empty folder) and serves it on
/// several threads until it is unmounted or SIGINT, SIGTERM or SIGHUP arrives, then unmounts. Without
/// `foreground` the caller's process ends once the folder is mounted, and a background process
/// serves it. Fails, with nothing mounted, when FUSE refuses the session or the mount.
Result<> serve_folder(const Source& source, const MountTree& tree, const std::filesystem::path& mountpoint,
                      const FolderOptions& options);

}  // namespace quorvel
