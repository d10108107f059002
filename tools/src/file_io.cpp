// Whole-file writes through the atomic writer.
#include "quorvel/tools/file_io.hpp"

#include "quorvel/dat/utils/atomic_file.hpp"

namespace quorvel {

namespace {

Error os_error(const IoError& error) { return Error(error.message()); }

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

}  // namespace quorvel
