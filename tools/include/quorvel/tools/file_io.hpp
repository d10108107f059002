// Whole-file writes at user-given paths (the reads are the library's).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "quorvel/dat/utils/whole_file.hpp"
#include "quorvel/tools/error.hpp"

namespace quorvel {

/// Writes all of `bytes` to `path` through the atomic writer: the old file or the complete new one,
/// never a part (a device or FIFO is written directly). Fails with the operating system's message.
Result<> write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

/// Creates `path` and writes all of `bytes`, removing the file again when that fails or a signal
/// ends the program; the file is not synced (see `sync_file_system`). Fails with the operating
/// system's message, also when something of that name already exists (nothing is then changed).
Result<> write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace quorvel
