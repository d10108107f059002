// Fuzz target: the input read as a version 3 archive (its version field forced to 3): directory,
// index blocks, lookups, and every payload through its dictionary, each loaded once.
#include <algorithm>
#include <vector>

#include "harness.hpp"
#include "quorvel/dat/archive/qva_index_walk.hpp"
#include "quorvel/dat/archive/qva_reader.hpp"

namespace quorvel::fuzz {

void run_one(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> image(data.begin(), data.end());
    if (image.size() >= 8) store_le(image.data() + 4, std::uint32_t{3});
    const MemoryFile file(image);
    auto reader = QvaReader::open(file.path());
    if (!reader) return render(reader.error());
    require(reader->dictionaries().size() <= 255, "more dictionaries than the format allows");

    std::uint64_t budget = 8 * std::uint64_t{image.size()} + 64 * 1024;
    // Each lookup decompresses a whole index block: a few of them cover the search.
    std::size_t lookups = 16;
    std::uint64_t visited = 0;
    // The whole index, one block at a time, as listings walk it.
    auto walked = for_each_index_entry(*reader, [&](const QvaEntry& entry) -> DatResult<void> {
        ++visited;
        if (lookups > 0) {
            --lookups;
            if (auto ns = entry.namespace_id()) {
                if (auto found = reader->find_entry_with_namespace_id(*ns, entry.file_id); !found) render(found.error());
            } else {
                render(ns.error());
            }
        }
        const std::uint64_t cost = std::min<std::uint64_t>(entry.comp_size, image.size()) + 1;
        if (cost > budget) return {};
        budget -= cost;
        const AllowAllocation payload_buffer(entry.compressed() ? entry.size : 0);
        auto payload = reader->read_entry_data(entry);
        if (!payload) {
            render(payload.error());
            return {};
        }
        require(entry.compressed() ? payload->size() == entry.size : payload->size() == entry.comp_size,
                "a payload's length differs from its index record");
        return {};
    });
    if (!walked) render(walked.error());
    else require(visited == reader->header().entry_count, "the walk does not cover the index");
    require(reader->loaded_dictionaries() <= reader->dictionaries().size(), "a dictionary was loaded twice");
}

}  // namespace quorvel::fuzz
