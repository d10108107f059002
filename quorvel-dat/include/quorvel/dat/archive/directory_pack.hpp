// Packing a directory of loose "[ID].[TYPE]" files into one QVA archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quorvel/dat/error_chain.hpp"

namespace quorvel {

/// What packing reports while it runs; any callback may be left empty.
struct PackObserver {
    /// A regular file whose name is not of the form "[ID].[TYPE]", in listing order; the name is empty
    /// when it is not UTF-8.
    std::function<void(std::string_view name)> skipped;
    /// The listing is complete; `count` entries are about to be written.
    std::function<void(std::uint64_t count)> writing;
    /// One more entry, of `bytes` bytes, has been written; called on the calling thread.
    std::function<void(std::uint64_t bytes)> written;
};

/// The namespace the entries are filed under: "eor/cell" when the output's stem, ASCII letters
/// folded to lower case, contains "cell"; "eor/portal" otherwise (also for a stem that is not UTF-8).
std::string_view pack_namespace_for(const std::filesystem::path& output);

/// How a directory is packed.
struct PackOptions {
    /// Compress each entry with zstd where that makes it shorter.
    bool compress = false;
    /// With `compress`: train a dictionary per type id from a spread of that type's files, keep those
    /// that save more than their own size, and compress each entry against its type's dictionary; the
    /// archive is then version 3 when one was kept. Without `compress` it has no effect.
    bool dictionaries = false;
    /// Threads that compress, 1 to max_jobs; 0 for one per core. The archive is the same for every number.
    unsigned jobs = 0;
    /// The namespace the entries are filed under; without one, pack_namespace_for(output).
    std::optional<std::string> namespace_label{};

    /// The most threads a front end lets a user ask for.
    static constexpr unsigned max_jobs = 32;
};

/// Packs every regular file of `input` (symbolic links followed, no subdirectories) whose name is two
/// hexadecimal numbers around one dot into the archive `output`, entries sorted by id, as `options`
/// say. Returns the number of entries. Fails with "Failed to read input directory" and the system's
/// message; the system's message alone when a listed entry or file cannot be read; "Invalid hex ID in
/// filename: {name}" or "Invalid hex Type ID in filename: {name}" caused by the number's error; the
/// DuplicateNamespacedId error for a second file of one id; "Failed to train dictionaries" caused by
/// the trainer's error; "Failed to write QVA file" caused by the writer's error; InvalidNamespace for
/// a namespace label that is not one; "Refusing to write {output}: it is the same file as the input
/// file {path}" when `output` is (a name of or link to) one of the files it would pack. On failure
/// `output` is left as it was.
Result<std::uint64_t> pack_directory(const std::filesystem::path& input, const std::filesystem::path& output,
                                     const PackOptions& options, const PackObserver& observer = {});

}  // namespace quorvel
