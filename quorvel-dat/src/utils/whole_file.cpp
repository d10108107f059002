// Whole-file reads through one growing buffer.
#include "quorvel/dat/utils/whole_file.hpp"

#include <algorithm>
#include <cerrno>
#include <new>
#include <unistd.h>

#include "quorvel/dat/utils/file.hpp"

namespace quorvel {

namespace {

Error os_error(int code) { return Error(IoError::from_errno(code).message()); }

}  // namespace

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
            // Short of a larger buffer at the reported length: the end, without a call to confirm it.
            if (!full && done == *length && done < buffer.size()) return std::span<const std::uint8_t>(buffer.data(), done);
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
