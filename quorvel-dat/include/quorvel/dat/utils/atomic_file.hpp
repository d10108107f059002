// Writes a file so that its path only ever shows the old contents or the complete new ones.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "quorvel/dat/error.hpp"

namespace quorvel {

/// A file being written. Bytes go to a temporary file beside the target (".qv-" and a few letters,
/// so any legal target name fits), created exclusively, which `commit` syncs and renames over the
/// target; until then the target is untouched, and a file never committed is removed, also when a
/// signal ends the program (see files_in_flight.hpp). A replaced file keeps its permission bits; a new
/// one gets 0666 less the umask. An existing target that is not a regular file (a device such as
/// /dev/null, a FIFO) cannot be replaced and is written directly instead. A large temporary starts
/// going to the device while it is written, so that the commit's sync has little left. Move-only.
class AtomicFile {
public:
    /// Opens the temporary or, for a target that exists and is not a regular file, the target itself.
    /// Fails with the operating system's error, for instance when the target's directory does not
    /// exist, or with EMFILE when too many files are in flight at once (64).
    static std::expected<AtomicFile, IoError> create(const std::filesystem::path& target);

    /// Creates `target` itself, exclusively (nothing of that name may exist, not even a symbolic
    /// link), for one of many files written in a row: no temporary, no rename and no sync, so a
    /// crash may lose it, but a file never committed is removed like a temporary. The caller makes
    /// the lot durable with one `sync_file_system`. Fails like `create`, and with EEXIST.
    static std::expected<AtomicFile, IoError> create_new(const std::filesystem::path& target);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    /// Closes the file and removes it unless it was committed (never a target written directly).
    ~AtomicFile();

    /// Writes all of `data` at the current position. Fails with the operating system's error.
    std::expected<void, IoError> write(std::span<const std::uint8_t> data);

    /// The current position: the bytes written since the start or the last seek.
    std::uint64_t position() const { return position_; }

    /// Moves the position to `offset` from the start. Fails with the operating system's error (a pipe
    /// cannot seek).
    std::expected<void, IoError> seek(std::uint64_t offset);

    /// Finishes the file. A temporary is synced, closed and renamed over the target, and the directory
    /// synced after, so a crash leaves the old or the complete new file. Fails with the operating
    /// system's error when the sync, the close (where a full disk often shows) or the rename fails;
    /// the temporary is then removed and the target keeps its old contents. Only a failed sync of the
    /// directory comes after the target was replaced.
    std::expected<void, IoError> commit() &&;

    /// Where the bytes go until the commit: the temporary, or the target when written directly.
    const std::filesystem::path& working_path() const { return working_; }

    /// False when the target is written directly: a target that is not a regular file, or one made
    /// by `create_new`.
    bool replaces_target() const { return kind_ == Kind::Replace; }

private:
    enum class Kind {
        Replace,  // a temporary renamed over the target
        New,      // the target itself, removed unless committed
        Direct,   // a device or FIFO, never removed
    };

    AtomicFile(int fd, std::filesystem::path target, std::filesystem::path working, Kind kind, int slot)
        : fd_(fd), target_(std::move(target)), working_(std::move(working)), kind_(kind), slot_(slot) {}

    static std::expected<AtomicFile, IoError> create_in_flight(std::filesystem::path target,
                                                               std::filesystem::path working, Kind kind);
    void discard() noexcept;
    /// For a temporary, starts writing back what was written since the last start, once it is large.
    void start_writeback() noexcept;

    int fd_ = -1;
    std::filesystem::path target_;
    std::filesystem::path working_;
    Kind kind_ = Kind::Replace;
    int slot_ = -1;  // the file's place in the registry of files in flight
    std::uint64_t position_ = 0;
    std::uint64_t written_back_ = 0;  // where the last writeback started by `start_writeback` ended
};

/// Flushes everything written to the file system holding `path` to its device, so that files made
/// by `AtomicFile::create_new` survive a crash. Fails with the operating system's error.
std::expected<void, IoError> sync_file_system(const std::filesystem::path& path);

}  // namespace quorvel
