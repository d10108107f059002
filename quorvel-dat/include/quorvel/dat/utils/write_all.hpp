// The one write loop: every byte out, whatever the descriptor (a file, a pipe, a terminal).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "quorvel/dat/error.hpp"

namespace quorvel {

/// Writes all of `bytes` to `fd` at its current position, retrying interrupted and short writes.
/// Fails with the operating system's error, or with EIO when a write moves no bytes at all.
std::expected<void, IoError> write_all(int fd, std::span<const std::uint8_t> bytes);

/// `write_all` for text.
std::expected<void, IoError> write_all(int fd, std::string_view text);

}  // namespace quorvel
