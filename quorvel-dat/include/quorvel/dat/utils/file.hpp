// Read-only files read by position: no shared cursor, interrupted reads retried.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

#include "quorvel/dat/error.hpp"

namespace quorvel {

/// Which file a path or descriptor names, whatever its spelling: the device and the inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

/// The identity of the file `path` names, following symbolic links; none when it cannot be seen
/// (no such file, no permission).
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

/// The identity of the file open at descriptor `fd`; none when `fd` is not open.
std::optional<FileIdentity> file_identity(int fd);

/// An open file descriptor, closed on destruction; move-only.
class File {
public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    /// Opens read-only; fails with the operating system's error.
    static std::expected<File, IoError> open_read(const std::filesystem::path& path);

    int fd() const { return fd_; }
    /// The identity of the open file; none only when the descriptor is closed.
    std::optional<FileIdentity> identity() const { return file_identity(fd_); }

    /// Reads exactly `out.size()` bytes at absolute `offset`. Fails with the OS error, or with
    /// "failed to fill whole buffer" when the file ends first.
    std::expected<void, IoError> read_exact_at(std::span<std::uint8_t> out, std::uint64_t offset) const;

    /// The file's current length in bytes; fails with the operating system's error.
    std::expected<std::uint64_t, IoError> length() const;

private:
    int fd_ = -1;
};

}  // namespace quorvel
