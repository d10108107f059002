// Whole-file reads, and whole-file writes through the atomic writer.
#include "quorvel/tools/file_io.hpp"

#include <algorithm>
#include <cerrno>
#include <new>
#include <unistd.h>

#include "quorvel/dat/utils/atomic_file.hpp"
#include "quorvel/dat/utils/file.hpp"

namespace quorvel {

namespace {

Error os_error(const IoError& error) { return Error(error.message()); }
Error os_error(int code) { return os_error(IoError::from_errno(code)); }

// Both ways of writing end the same way: every byte, then the commit, with the operating system's message.
Result<> write_through(std::expected<AtomicFile, IoError> file, std::span<const std::uint8_t> bytes) {
    if (!file) return std::unexpected(os_error(file.error()));
    if (auto written = file->write(bytes); !written) return std::unexpected(os_error(written.error()));
    if (auto committed = std::move(*file).commit(); !committed) return std::unexpected(os_error(committed.error()));
    return {};
}

}  // namespace

Result<> write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    return write_through(AtomicFile::create(path), bytes);
}

Result<> write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    return write_through(AtomicFile::create_new(path), bytes);
}

Result<std::span<const std::uint8_t>> read_whole_file_into(const std::filesystem::path& path,
                                                           std::vector<std::uint8_t>& buffer) {
    auto file = File::open_read(path);
    if (!file) return std::unexpected(Error(file.error().message()));
    // The length is only a hint: a file can change between the query and the reads, and some (those
    // under /proc) report 0, so the reads go on to the end of the file.
    auto length = file->length();
    if (!length) return std::unexpected(Error(length.error().message()));
    try {
        if (buffer.size() < *length) buffer.resize(static_cast<std::size_t>(*length));
        std::size_t done = 0;
        while (true) {
            // A full buffer is asked for one more byte, so that it grows only when the file has more.
            const bool full = done == buffer.size();
            std::uint8_t probe = 0;
            const ssize_t n = full ? ::pread(file->fd(), &probe, 1, static_cast<off_t>(done))
                                   : ::pread(file->fd(), buffer.data() + done, buffer.size() - done,
                                             static_cast<off_t>(done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(os_error(errno));
            }
            if (n == 0) return std::span<const std::uint8_t>(buffer.data(), done);
            if (full) {
                buffer.resize(std::max<std::size_t>(buffer.size() * 2, 4096));
                buffer[done] = probe;
            }
            done += static_cast<std::size_t>(n);
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(os_error(ENOMEM));
    }
}

Result<> check_readable(const std::filesystem::path& path) {
    auto file = File::open_read(path);
    if (!file) return std::unexpected(Error(file.error().message()));
    return {};
}

}  // namespace quorvel
