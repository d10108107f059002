// The one write loop over POSIX file descriptors.
#include "quorvel/dat/utils/write_all.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace quorvel {

std::expected<void, IoError> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // Linux moves at most about 2 GiB per call; larger payloads take several.
        const std::size_t chunk = std::min<std::size_t>(bytes.size(), std::size_t{1} << 30);
        const ssize_t n = ::write(fd, bytes.data(), chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno));
        }
        // Retrying a write that moves nothing could spin for ever.
        if (n == 0) return std::unexpected(IoError::from_errno(EIO));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, IoError> write_all(int fd, std::string_view text) {
    return write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace quorvel
