// How two versions of one entry differ: matched by id, compared by type code and decompressed bytes.
#pragma once

#include <cstdint>
#include <optional>

#include "quorvel/dat/source.hpp"
#include "quorvel/tools/error.hpp"

namespace quorvel {

/// The two inputs being compared.
struct DiffSides {
    const Source& old_source;
    const Source& new_source;
};

/// The entries with one id: on one side or on both.
struct EntryPair {
    std::optional<SourceEntry> old_entry;
    std::optional<SourceEntry> new_entry;

    std::uint32_t id() const { return old_entry ? old_entry->id : new_entry->id; }
};

enum class EntryChange { Added, Removed, Changed, Unchanged };

struct EntryDifference {
    EntryChange change = EntryChange::Unchanged;
    /// Decompressed sizes; 0 on the side an entry is absent from.
    std::uint64_t old_size = 0;
    std::uint64_t new_size = 0;
    /// Bytes read from both inputs, after decompression.
    std::uint64_t bytes_read = 0;
};

/// Compares the pair. Equal stored forms (same kind of input, same flags, same stored bytes) are equal
/// without decompressing, and entries whose recorded sizes or types already differ are changed without
/// reading. Fails with the error of reading or decompressing either side.
Result<EntryDifference> diff_entries(const DiffSides& sides, const EntryPair& pair);

}  // namespace quorvel
