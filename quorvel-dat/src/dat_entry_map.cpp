// Ordering the DAT directory by id, and searching it.
#include "quorvel/dat/dat_entry_map.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace quorvel {

DatEntryMap::DatEntryMap(entry_vector entries, std::span<const WalkRun> runs) : entries_(std::move(entries)) {
    // Finds the first neighbouring pair whose ids fail to rise strictly; with none, the walk order
    // already serves the binary search in find as it is.
    const auto ascending = std::adjacent_find(entries_.begin(), entries_.end(),
                                              [](const DatFileEntry& a, const DatFileEntry& b) { return a.id >= b.id; });
    if (ascending == entries_.end()) return;
    // Unordered or repeated ids come from a damaged or patched directory, so this path may be slow.
    std::vector<std::uint32_t> walk_rank(entries_.size());
    // Each run ranks its entries consecutively up to the next run's start: a run at first 4 with
    // first_rank 10 gives entries 4, 5 ranks 10, 11.
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t end = r + 1 < runs.size() ? runs[r + 1].first : entries_.size();
        std::iota(walk_rank.begin() + runs[r].first, walk_rank.begin() + static_cast<std::ptrdiff_t>(end),
                  runs[r].first_rank);
    }
    std::vector<std::uint32_t> order(entries_.size());
    std::iota(order.begin(), order.end(), 0u);
    // Equal ids end up together, ordered by walk rank.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return entries_[a].id != entries_[b].id ? entries_[a].id < entries_[b].id : walk_rank[a] < walk_rank[b];
    });
    entry_vector kept;
    // Keeps the last of each id group, the one walked last: ids 5, 3, 5 at ranks 0, 1, 2 leave 3
    // and the rank-2 5.
    for (std::size_t i = 0; i < order.size(); ++i)
        if (i + 1 == order.size() || entries_[order[i + 1]].id != entries_[order[i]].id)
            kept.push_back(entries_[order[i]]);
    entries_ = std::move(kept);
}

DatEntryMap::const_iterator DatEntryMap::find(std::uint32_t id) const {
    // Relies on the strictly ascending ids the constructor leaves.
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                     [](const DatFileEntry& e, std::uint32_t wanted) { return e.id < wanted; });
    return it != entries_.end() && it->id == id ? it : entries_.end();
}

const DatFileEntry& DatEntryMap::at(std::uint32_t id) const {
    const auto it = find(id);
    if (it == end()) throw std::out_of_range("DatEntryMap::at");
    return *it;
}

}  // namespace quorvel
