// The directory of an open DAT file: its entries in one array sorted by id, found by binary search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quorvel/dat/dat_file_entry.hpp"
#include "quorvel/dat/utils/huge_page_allocator.hpp"

namespace quorvel {

/// A read-only map from file id to DatFileEntry, built once from the entries of a directory walk.
/// Iteration visits each id once, in ascending order. Holds 24 bytes per entry and makes no
/// allocation per entry, which matters for directories of hundreds of thousands of entries.
class DatEntryMap {
public:
    using entry_vector = std::vector<DatFileEntry, HugePageAllocator<DatFileEntry>>;
    using value_type = DatFileEntry;
    using const_iterator = entry_vector::const_iterator;
    using iterator = const_iterator;

    DatEntryMap() = default;
    /// Keeps `entries` as they are when their ids ascend strictly, the usual case for the in-order
    /// walk of a directory tree. Otherwise orders them by id and, of the entries under one id, keeps
    /// the one with the highest `walk_rank` (the one met last in walk order). `walk_rank[i]` belongs
    /// to `entries[i]`; both have the same length.
    DatEntryMap(entry_vector entries, std::span<const std::uint32_t> walk_rank);

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    /// The entry with `id`, or end().
    const_iterator find(std::uint32_t id) const;
    std::size_t count(std::uint32_t id) const { return find(id) == end() ? 0 : 1; }
    /// The entry with `id`; throws std::out_of_range when there is none, as the standard maps do.
    const DatFileEntry& at(std::uint32_t id) const;

private:
    entry_vector entries_;
};

}  // namespace quorvel
