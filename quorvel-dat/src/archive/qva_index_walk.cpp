// Counting the namespaces an index's records state.
#include "quorvel/dat/archive/qva_index_walk.hpp"

#include <algorithm>
#include <map>
#include <optional>

namespace quorvel {

DatResult<std::vector<std::pair<ResourceNamespace, std::uint64_t>>> count_stated_namespaces(const QvaReader& reader) {
    // Records of one namespace stand together, so they are counted in runs, and each record costs one
    // comparison of its namespace bytes with the run's.
    std::map<ResourceNamespace, std::uint64_t> counts;
    std::optional<ResourceNamespace> run;
    std::uint64_t run_length = 0;
    const auto end_run = [&] {
        if (run) counts[*run] += run_length;
    };
    auto walked = for_each_index_record(reader, [&](std::span<const std::uint8_t, QvaEntry::record_size> record) -> DatResult<void> {
        const auto stated = record.first<ResourceNamespace::max_len>();
        if (run && run->has_bytes(stated)) {
            ++run_length;
            return {};
        }
        auto ns = ResourceNamespace::from_bytes(stated);
        if (!ns) return std::unexpected(std::move(ns.error()));
        end_run();
        run = *ns;
        run_length = 1;
        return {};
    });
    if (!walked) return std::unexpected(std::move(walked.error()));
    end_run();
    return std::vector<std::pair<ResourceNamespace, std::uint64_t>>(counts.begin(), counts.end());
}

}  // namespace quorvel
