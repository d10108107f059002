// The "mount" subcommand: the files unpack would write, shown as a read-only folder.
#include "commands/mount/mount.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/mount/fuse_folder.hpp"
#include "commands/mount/mount_tree.hpp"
#include "quorvel/dat/record_walks.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

namespace {

// The same path is opened by check_fuse_device and named in its error, and the help footer names
// it too.
constexpr const char* fuse_device = "/dev/fuse";

// A status that cannot be read at all counts as missing, because exists() is false for an unknown
// status. So a permission error reads as "does not exist", not as unreadable.
Result<> check_mountpoint(const std::filesystem::path& mountpoint) {
    std::error_code ec;
    // status follows symbolic links, so a link to an empty folder passes as a folder.
    const auto status = std::filesystem::status(mountpoint, ec);
    if (!std::filesystem::exists(status))
        return std::unexpected(Error(fmt::format("Mount point {} does not exist", quote_path(mountpoint))));
    if (!std::filesystem::is_directory(status))
        return std::unexpected(Error(fmt::format("Mount point {} is not a folder", quote_path(mountpoint))));
    // is_empty gives false when it fails, so ec must be checked before a false result is taken as
    // "not empty".
    const bool empty = std::filesystem::is_empty(mountpoint, ec);
    if (ec)
        return std::unexpected(Error(ec.message()).context(fmt::format("Cannot read mount point {}", quote_path(mountpoint))));
    if (!empty) return std::unexpected(Error(fmt::format("Mount point {} is not an empty folder", quote_path(mountpoint))));
    return {};
}

// libfuse would say the same less plainly, after the input had been read.
Result<> check_fuse_device() {
    // Opening the device read-write and closing it at once only proves this user can open it.
    // O_CLOEXEC keeps the descriptor from leaking into any program started meanwhile.
    const int fd = ::open(fuse_device, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(Error(fmt::format("No FUSE device: cannot open {}: {}", fuse_device, std::strerror(errno))));
    ::close(fd);
    return {};
}

}  // namespace

// The input is opened and its namespaces walked before the mount point and device are checked, so
// a bad input is reported first. The tree, which reads each entry's first bytes and size, is built
// only once all checks pass. Output is not used.
Result<> run_mount(const MountCommand& command, Output&) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    // The source is borrowed from the provider, which stays alive until serve_folder returns.
    const Source& source = provider->source();
    auto namespaces = walk_namespaces(source, command.namespace_label);
    if (!namespaces) return std::unexpected(std::move(namespaces.error()));
    if (auto checked = check_mountpoint(command.mountpoint); !checked) return checked;
    if (auto checked = check_fuse_device(); !checked) return checked;

    // An archive mounted whole shows each namespace in the folder its label names.
    std::vector<MountedNamespace> mounted;
    // A namespace gets its own folder only when it exists and no --namespace was given. With a
    // label, the single namespace fills the top folder. A DAT file yields no namespace, so its
    // entries always sit at the top.
    for (auto& ns : *namespaces) mounted.push_back({.namespace_ = ns, .own_folder = ns && !command.namespace_label});
    // This is where two entries that would share one name fail the command, before anything is
    // mounted.
    auto tree = MountTree::build(source, mounted, command.convert);
    if (!tree) return std::unexpected(std::move(tree.error()));

    // fstat on the descriptor the source already reads from gives the owner and times of the very
    // file being served.
    FolderOptions options{.foreground = command.foreground};
    if (::fstat(source.file().fd(), &options.input) != 0)
        return std::unexpected(Error(std::strerror(errno)).context(fmt::format("Cannot read the times of {}", quote_path(command.path))));
    // The background process leaves the working directory, so the folder is named from the root.
    std::error_code ec;
    // absolute() joins a relative path to the current directory. It runs after check_mountpoint,
    // which used the path as given.
    const auto mountpoint = std::filesystem::absolute(command.mountpoint, ec);
    if (ec) return std::unexpected(Error(ec.message()).context(fmt::format("Cannot resolve {}", quote_path(command.mountpoint))));
    // Without foreground, the header of serve_folder says the calling process ends once the folder
    // is mounted, so this return is only reached on failure or in foreground.
    return serve_folder(source, *tree, mountpoint, options);
}

namespace {

// This help text states what MountTree and serve_folder do: names, modes, caching, and errors. It
// has to change along with them.
constexpr const char* footer =
    "The folder holds exactly the files unpack with the same options writes: ID.TYPE for each entry of\n"
    "a DAT file or of the namespace --namespace names, or with --convert ID.jpg and ID.wav for textures\n"
    "holding a JPEG stream and sounds. An archive mounted without --namespace shows each namespace in\n"
    "the folder its label names (eor/portal/). Files are 0444 and folders 0555, owned by the user who\n"
    "mounted, with the input file's times; every change is refused (read-only file system). Sizes are\n"
    "exact without reading whole entries; an entry is read, decompressed and converted when first read,\n"
    "and the last ones read are kept (up to about 64 MiB). An entry that cannot be read fails its\n"
    "reads with an input/output error (named on standard error with --foreground); the rest stay\n"
    "readable.\n"
    "Without --foreground the command returns once the folder is ready and a background process serves\n"
    "it until 'fusermount3 -u MOUNTPOINT'. With --foreground it serves until unmounted, or until\n"
    "SIGINT or SIGTERM, which unmount it; the exit status is then 0. The mount point must be an empty\n"
    "folder, and FUSE (/dev/fuse) must be available.\n";

// The input path comes first, then the MOUNTPOINT positional; each option writes straight into its
// MountCommand field.
void declare(CLI::App& sub, MountCommand& command) {
    add_path(sub, command.path);
    add_positional_path(sub, "MOUNTPOINT", command.mountpoint, "Empty folder to show the entries in");
    add_namespace(sub, command.namespace_label, "Only this namespace of a QVA archive, at the top of the folder");
    add_flag(sub, "--convert", command.convert, "Show textures holding a JPEG stream as .jpg and sounds as .wav");
    add_flag(sub, "--foreground", command.foreground, "Serve the folder until unmounted or interrupted");
}

}  // namespace

// Ties the command name, summary, footer, argument declaration and run_mount together for the
// tool's dispatcher.
constinit const CommandDefinition<MountCommand> MountCommand::definition{
    "mount", "Show the entries as a read-only folder of [ID].[TYPE] files", footer, declare, run_mount};

}  // namespace quorvel
