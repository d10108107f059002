// Positional reads over POSIX file descriptors.
#include "quorvel/dat/utils/file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// Packs the device number and inode number, which together tell one file from another on the same
// system, into 64-bit fields whatever the platform widths of st_dev and st_ino.
FileIdentity identity_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    struct stat st {};
    // ::stat follows symbolic links, so a link gets its target's identity. Any failure, such as a
    // missing file or a denied search, becomes nullopt without the errno.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return identity_of(st);
}

std::optional<FileIdentity> file_identity(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return identity_of(st);
}

// The self-move check keeps a File from closing the descriptor it is about to keep. The moved-from
// object is left at -1, so its destructor closes nothing.
File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<File, IoError> File::open_read(const std::filesystem::path& path) {
    int fd;
    // An open interrupted by a signal is retried. O_CLOEXEC keeps the descriptor out of programs
    // started with exec.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno));
    return File(fd);
}

std::expected<void, IoError> File::read_exact_at(std::span<std::uint8_t> out, std::uint64_t offset) const {
    std::size_t done = 0;
    // pread may return fewer bytes than asked for, so it is repeated until `out` is full. It
    // leaves the file offset alone, which is why this method can be const.
    while (done < out.size()) {
        // Keeps offset + done from passing the largest off_t. Such a range is reported as end of
        // file rather than turned into a negative offset.
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - done)
            return std::unexpected(IoError::unexpected_eof());
        const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno));
        }
        // Zero bytes means the file ended before `out` was filled. The bytes read so far stay in
        // `out`.
        if (n == 0) return std::unexpected(IoError::unexpected_eof());
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<std::uint64_t, IoError> File::length() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::unexpected(IoError::from_errno(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace quorvel
