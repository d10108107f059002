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

    /// Entries that were met one after another in walk order: those from index `first` up to the
    /// next run's `first` (or the end) have the walk ranks `first_rank`, `first_rank` + 1, and so on.
    struct WalkRun {
        std::uint32_t first = 0;
        std::uint32_t first_rank = 0;
    };

    DatEntryMap() = default;
    /// Keeps `entries` as they are when their ids ascend strictly, the usual case for the in-order
    /// walk of a directory tree. Otherwise orders them by id and, of the entries under one id, keeps
    /// the one with the highest walk rank (the one met last in walk order). `runs` give the ranks:
    /// the first starts at index 0, each later one further on.
    DatEntryMap(entry_vector entries, std::span<const WalkRun> runs);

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
